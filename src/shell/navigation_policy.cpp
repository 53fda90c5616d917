#include "shell/navigation_policy.hpp"

#include <string>

#include "shell/app_identity.hpp"

namespace zelk::shell {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool is_own_uri(std::string_view uri) {
  // WebKit hands over parsed URIs: the scheme is lower case and the host follows "//".
  return starts_with(uri, std::string(kScheme) + "://localhost/");
}

NavigationVerdict navigation_verdict(std::string_view uri, bool user_gesture) {
  if (is_own_uri(uri)) return NavigationVerdict::Load;
  const bool web = starts_with(uri, "https://") || starts_with(uri, "http://");
  if (web && user_gesture) return NavigationVerdict::OpenInBrowser;
  return NavigationVerdict::Refuse;
}

}  // namespace zelk::shell
