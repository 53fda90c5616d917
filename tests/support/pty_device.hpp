#pragma once

// The device end of a pseudo-terminal: tests play the interface on the master side while the
// code under test opens the slave path like any serial port.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zelk::testing {

inline constexpr std::chrono::milliseconds kPatience{10000};

// A new pseudo-terminal: its master, non-blocking, and a slave descriptor kept open, neither
// inherited by a child; `path` names the slave.
struct PtyEnds {
  int master = -1;
  int keeper = -1;
  std::string path;
};

inline PtyEnds open_pty() {
  PtyEnds ends;
  char name[256] = {};
  if (::openpty(&ends.master, &ends.keeper, name, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  ends.path = name;
  ::fcntl(ends.master, F_SETFL, ::fcntl(ends.master, F_GETFL) | O_NONBLOCK);
  ::fcntl(ends.master, F_SETFD, FD_CLOEXEC);
  ::fcntl(ends.keeper, F_SETFD, FD_CLOEXEC);
  return ends;
}

class PtyDevice {
 public:
  PtyDevice() {
    PtyEnds ends = open_pty();
    master_ = ends.master;
    keeper_ = ends.keeper;
    path_ = std::move(ends.path);
  }
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;
  ~PtyDevice() {
    hang_up();
    ::close(keeper_);
  }

  const std::string& path() const { return path_; }

  // A slave descriptor the test keeps open, so the master never sees a hang-up of its own and
  // the slave's settings can be inspected.
  int slave() const { return keeper_; }

  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        throw std::runtime_error("device write failed");
      } else {
        pollfd room{master_, POLLOUT, 0};
        ::poll(&room, 1, 100);
      }
    }
  }

  // Everything the program has written so far, once it contains `expected` (or the patience
  // runs out: then whatever arrived, for the assertion to show).
  std::string read_until(std::string_view expected,
                         std::chrono::milliseconds patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (received_.find(expected) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) received_.append(buffer, static_cast<std::size_t>(n));
    }
    return received_;
  }

  // Pulls the plug: the program's next read sees the end of the stream or an error.
  void hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int keeper_ = -1;
  std::string path_;
  std::string received_;
};

}  // namespace zelk::testing
