/*
 * Runs one connection's read and write loop on the calling thread. Bytes read earlier are framed
 * first; each pass then sends the queued commands and waits up to kIoTimeout for input, whose
 * lines go to the action. Helpers report a failure by returning false after handing over one Error
 * event, which ends the loop without a second event. The port and the queue's receiving end are
 * released however the loop ends.
 */
#include "serial/reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

#include "base/errno_text.hpp"
#include "serial/framer.hpp"
#include "serial/hang_up.hpp"

namespace zelk::serial {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadSize = 1024;
constexpr std::string_view kPause = "PAUSE\n";

int poll_milliseconds(Clock::duration left) {
  // Rounds up: 0.4 ms left becomes 1, where truncation would give 0 and make write_all spin on
  // poll until the deadline.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

std::string write_failure(int error) {
  return is_hang_up(error) ? std::string(kDisconnectedText)
                           : "Serial write failed: " + system_error_text(error);
}

// Writes all of `bytes` within kIoTimeout; the failure's text for the driver otherwise.
std::optional<std::string> write_all(int fd, std::string_view bytes) {
  // One deadline covers the whole text, so partial writes do not extend it.
  const Clock::time_point deadline = Clock::now() + kIoTimeout;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return write_failure(errno);
    // Reached when the descriptor took nothing. Time is checked only here, so bytes that are still
    // being accepted are not cut off by the deadline.
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
      return std::string("Serial write failed: Operation timed out");
    pollfd room{fd, POLLOUT, 0};
    if (::poll(&room, 1, poll_milliseconds(left)) < 0 && errno != EINTR) {
      return write_failure(errno);
    }
  }
  return std::nullopt;
}

class Loop {
 public:
  Loop(int fd, const std::atomic<bool>& stop, CommandReceiver& commands, const ReaderAction& action)
      : fd_(fd), stop_(stop), commands_(commands), action_(action) {}

  // The stop flag is looked at once per pass, so a stop waits for the current writes and read.
  // PAUSE is sent only on that exit; a failed link returns before it.
  void operator()(std::string_view already_read) {
    deliver(already_read);
    while (!stop_.load()) {
      if (!write_queued() || !read_once()) return;
    }
    write_all(fd_, kPause);  // best effort: the link is being closed anyway
  }

 private:
  bool write_queued() {
    while (std::optional<std::string> text = commands_.try_receive()) {
      text->push_back('\n');
      // On failure the commands still queued stay unsent, because false ends the loop.
      if (const auto failure = write_all(fd_, *text)) {
        action_(ReaderEventKind::Error, *failure);
        return false;
      }
    }
    return true;
  }

  bool read_once() {
    pollfd ready{fd_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(kIoTimeout.count()));
    if (polled < 0 && errno != EINTR) return fail_read(errno);
    // A timeout or an interrupting signal is not a failure: returning true lets the loop check the
    // stop flag and the queue again.
    if (polled <= 0) return true;
    const ssize_t count = ::read(fd_, buffer_.data(), buffer_.size());
    // Zero bytes after poll reported the descriptor ready means end of stream, not an idle link.
    if (count == 0) {
      action_(ReaderEventKind::Error, kDisconnectedText);
      return false;
    }
    if (count < 0) {
      // Readiness can be gone by the time of the read, so these codes only mean another pass.
      const bool nothing = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      return nothing || fail_read(errno);
    }
    deliver(std::string_view(buffer_.data(), static_cast<std::size_t>(count)));
    return true;
  }

  void deliver(std::string_view bytes) {
    for (const std::string& line : framer_.push(bytes)) {
      if (!line.empty()) action_(ReaderEventKind::Line, line);
    }
  }

  bool fail_read(int error) {
    action_(ReaderEventKind::Error, is_hang_up(error)
                                        ? std::string(kDisconnectedText)
                                        : "Serial read failed: " + system_error_text(error));
    return false;
  }

  int fd_;
  const std::atomic<bool>& stop_;
  CommandReceiver& commands_;
  const ReaderAction& action_;
  Framer framer_;
  std::array<char, kReadSize> buffer_{};
};

}  // namespace

const char* kind_name(ReaderEventKind kind) {
  return kind == ReaderEventKind::Line ? "line" : "error";
}

void run(OpenPort port, const std::atomic<bool>& stop, CommandReceiver commands,
         const ReaderAction& action) {
  run(std::move(port), stop, std::move(commands), action, {});
}

void run(OpenPort port, const std::atomic<bool>& stop, CommandReceiver commands,
         const ReaderAction& action, std::string_view already_read) {
  // Released here rather than with the parameters, so that a sender sees the closed queue
  // before the caller reports the end of the connection. Also on an exception from `action`.
  struct Release {
    OpenPort& port;
    CommandReceiver& commands;
    ~Release() {
      commands.close();
      port.close();
    }
  } release{port, commands};
  // The temporary Loop is destroyed at the end of this statement, before `release` closes the
  // descriptor it uses.
  Loop(port.fd(), stop, commands, action)(already_read);
}

}  // namespace zelk::serial
