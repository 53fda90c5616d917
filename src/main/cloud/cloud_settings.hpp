#pragma once

#include <string>
#include <string_view>

namespace zelk {

// The cloud project the window may reach: its base address, publishable key and the origin the
// content policy admits. All three are empty when sign-in is not configured.
struct CloudSettings {
  std::string url;
  std::string anon_key;
  std::string origin;

  bool configured() const { return !origin.empty(); }
};

// The build's settings, each replaced by its environment variable when that is set (null when
// it is not). A blank value, an address that is not https (or http to this computer) without a
// path, or a key with characters a key never has leaves sign-in unconfigured; `problem` then
// says why for a value that was given but refused.
CloudSettings resolve_cloud_settings(std::string_view built_url, std::string_view built_key,
                                     const char* env_url, const char* env_key,
                                     std::string* problem);

}  // namespace zelk
