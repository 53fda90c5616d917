#pragma once

#include <cerrno>

namespace zelk::serial {

// What the reader reports when the adapter has gone: a port unplugged, a socket closed or reset.
inline constexpr const char* kDisconnectedText = "Device disconnected";

// A read or write failure that means the other end has gone (a socket's peer closed, reset or
// out of reach), which ends the link as an unplug does.
inline bool is_hang_up(int error) {
  return error == EPIPE || error == ECONNRESET || error == ECONNABORTED || error == ENOTCONN ||
         error == EHOSTDOWN || error == ETIMEDOUT;
}

}  // namespace zelk::serial
