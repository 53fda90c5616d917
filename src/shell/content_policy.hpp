#pragma once

namespace zelk::shell {

// The window's content security policy. The bridge travels over WebKit's script message
// channel, which no connect-src governs, so connect-src names only the ipc: scheme: every
// network connection from the content is refused. The host object comes from a user script,
// which the policy does not apply to, so no script hash is needed.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; "
    "connect-src ipc:; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' asset: data:; "
    "font-src 'self' data:";

}  // namespace zelk::shell
