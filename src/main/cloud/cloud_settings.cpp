#include "main/cloud/cloud_settings.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace zelk {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

bool host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-';
}

// "scheme://host[:port]" of an address with no path, query, user or fragment (a lone trailing
// slash is allowed). The origin goes verbatim into the content policy, so nothing that could
// end a source or a directive may pass.
std::optional<std::string> origin_of(std::string_view url) {
  std::string_view rest;
  bool secure = false;
  if (url.starts_with("https://")) {
    rest = url.substr(8);
    secure = true;
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else {
    return std::nullopt;
  }
  if (rest.ends_with('/')) rest.remove_suffix(1);
  const std::size_t colon = rest.find(':');
  const std::string_view host = rest.substr(0, colon);
  if (host.empty() || !std::all_of(host.begin(), host.end(), host_char)) return std::nullopt;
  if (colon != std::string_view::npos) {
    const std::string_view port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
      return std::nullopt;
    }
  }
  // Plain http only to this computer: a session token must not cross a network in the clear.
  if (!secure && host != "127.0.0.1" && host != "localhost") return std::nullopt;
  return std::string(secure ? "https://" : "http://") + std::string(rest);
}

bool key_like(std::string_view key) {
  return key.size() <= 1024 && std::all_of(key.begin(), key.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' ||
                  c == '.';
         });
}

}  // namespace

CloudSettings resolve_cloud_settings(std::string_view built_url, std::string_view built_key,
                                     const char* env_url, const char* env_key,
                                     std::string* problem) {
  const std::string_view url = trimmed(env_url != nullptr ? env_url : built_url);
  const std::string_view key = trimmed(env_key != nullptr ? env_key : built_key);
  if (url.empty() || key.empty()) return {};
  const std::optional<std::string> origin = origin_of(url);
  if (!origin) {
    if (problem != nullptr) {
      *problem =
          "the cloud address must be an https address without a path (http only to "
          "127.0.0.1 or localhost): " +
          std::string(url);
    }
    return {};
  }
  if (!key_like(key)) {
    if (problem != nullptr) *problem = "the cloud publishable key has unexpected characters";
    return {};
  }
  return CloudSettings{std::string(url), std::string(key), *origin};
}

}  // namespace zelk
