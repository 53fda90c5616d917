#pragma once

// The adapter's end of a loopback TCP connection: tests play a Wi-Fi adapter while the code under
// test connects to address() as to any adapter on the network.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/pty_device.hpp"

namespace zelk::testing {

class TcpPeer {
 public:
  TcpPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("cannot listen on the loopback");
    }
    port_ = ntohs(address.sin_port);
  }
  TcpPeer(const TcpPeer&) = delete;
  TcpPeer& operator=(const TcpPeer&) = delete;
  ~TcpPeer() {
    close();
    if (listener_ >= 0) ::close(listener_);
  }

  int port() const { return port_; }
  std::string address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

  // Takes the connection the code under test has made (connect returns once it is queued).
  void accept() {
    pollfd ready{listener_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(kPatience.count())) != 1) {
      throw std::runtime_error("nobody connected");
    }
    caller_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  void write(std::string_view bytes) const {
    if (::send(caller_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("short write to the caller");
    }
  }
  // Everything the caller wrote up to and including `end`, or what came within kPatience.
  std::string read_until(std::string_view end) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (received_.find(end) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd ready{caller_, POLLIN, 0};
      if (::poll(&ready, 1, 100) != 1) continue;
      char buffer[256];
      const ssize_t count = ::read(caller_, buffer, sizeof buffer);
      if (count <= 0) break;
      received_.append(buffer, static_cast<std::size_t>(count));
    }
    return received_;
  }
  // The adapter closes its end, as one switched off does.
  void close() {
    if (caller_ >= 0) ::close(caller_);
    caller_ = -1;
  }
  // The connection is reset, as by an adapter that restarts.
  void reset() {
    linger abort{1, 0};
    ::setsockopt(caller_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close();
  }

 private:
  int listener_ = -1;
  int caller_ = -1;
  int port_ = 0;
  std::string received_;
};

}  // namespace zelk::testing
