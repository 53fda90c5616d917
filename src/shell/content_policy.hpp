#pragma once

#include <string>
#include <string_view>

namespace zelk::shell {

// The window's content security policy. The bridge travels over WebKit's script message
// channel, which no connect-src governs, so connect-src admits exactly the cloud project's origin
// when sign-in is configured and nothing otherwise: every other network connection from the
// content is refused. The host object comes from a user script, which the policy does not apply
// to, so no script hash is needed. The page has no frames, so none may load. Only the app: scheme
// and data: URLs are served, so no other scheme is named.
inline std::string content_security_policy(std::string_view cloud_origin) {
  const std::string connect =
      cloud_origin.empty() ? std::string("'none'") : std::string(cloud_origin);
  return "default-src 'self'; connect-src " + connect +
         "; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data:; "
         "font-src 'self' data:; "
         "frame-src 'none'";
}

}  // namespace zelk::shell
