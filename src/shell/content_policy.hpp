#pragma once

#include <string>
#include <string_view>

namespace zelk::shell {

// The window's content security policy. The bridge travels over WebKit's script message
// channel, which no connect-src governs, so connect-src names the ipc: scheme and, when sign-in
// is configured, exactly the cloud project's origin: every other network connection from the
// content is refused. The host object comes from a user script, which the policy does not
// apply to, so no script hash is needed. The page has no frames, so none may load.
inline std::string content_security_policy(std::string_view cloud_origin) {
  std::string connect = "connect-src ipc:";
  if (!cloud_origin.empty()) connect += " " + std::string(cloud_origin);
  return "default-src 'self'; " + connect +
         "; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' asset: data:; "
         "font-src 'self' data:; "
         "frame-src 'none'";
}

}  // namespace zelk::shell
