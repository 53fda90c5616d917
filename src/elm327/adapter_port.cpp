/*
 * Exchanges commands and prompt-ended answers over one file descriptor. Received bytes gather in
 * pending_ until a '>' ends an answer, and what follows the prompt stays there for the next read.
 * The flags beside pending_ describe the answer still being read, so they carry over when a stop
 * interrupts it.
 */
#include "elm327/adapter_port.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "base/baud_rate.hpp"
#include "base/errno_text.hpp"
#include "serial/hang_up.hpp"

namespace zelk::elm327 {
namespace {

using Clock = std::chrono::steady_clock;

// The slice of every wait: how soon a stop is seen.
constexpr int kSliceMs = 50;

// Rounds up, so that 0.4 ms left waits 1 ms instead of spinning on zero. With 120 ms left it gives
// 50; past the deadline it gives 0.
int left_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, std::min<long long>(left, kSliceMs)));
}

std::string read_failure(int error) {
  return serial::is_hang_up(error) ? std::string(serial::kDisconnectedText)
                                   : "Serial read failed: " + system_error_text(error);
}

}  // namespace

bool AdapterPort::has_line_rate() const { return ::isatty(fd_) == 1; }

Status AdapterPort::set_rate(int baud) {
  const auto speed = speed_of_baud(baud);
  termios settings{};
  if (!speed || ::tcgetattr(fd_, &settings) != 0) {
    return Status::failure("Cannot set the line rate: " + system_error_text(errno),
                           ErrorKind::System);
  }
  cfsetispeed(&settings, *speed);
  cfsetospeed(&settings, *speed);
  if (::tcsetattr(fd_, TCSANOW, &settings) != 0) {
    return Status::failure("Cannot set the line rate: " + system_error_text(errno),
                           ErrorKind::System);
  }
  ::tcflush(fd_, TCIOFLUSH);
  // Text received at the old rate must not be joined to an answer at the new one. A failure above
  // leaves this state and rate_ as they were.
  pending_.clear();
  searched_ = 0;
  overlong_ = false;
  padded_ = false;
  rate_ = baud;
  return ok_status();
}

// A write may take only part of the bytes: if "010C" and its carriage return go out three bytes
// first, the loop goes on with "C" and the return. An empty command sends the return alone.
std::optional<std::string> AdapterPort::write(std::string_view command) {
  std::string bytes(command);
  bytes.push_back('\r');
  std::string_view rest = bytes;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(1000);
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written > 0) {
      rest.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      // Saved because the poll below can overwrite errno.
      const int error = errno;
      // The adapter is asked all the time, so an unplug often shows first as a failed write:
      // a port that hung up is the same end as a read of nothing.
      pollfd gone{fd_, POLLOUT, 0};
      if (serial::is_hang_up(error) ||
          (error == EIO && ::poll(&gone, 1, 0) > 0 && (gone.revents & POLLHUP) != 0)) {
        return std::string(serial::kDisconnectedText);
      }
      return "Serial write failed: " + system_error_text(error);
    }
    // Reached only when a write took nothing; progress skips the deadline check.
    if (Clock::now() >= deadline) return std::string("Serial write failed: Operation timed out");
    pollfd room{fd_, POLLOUT, 0};
    ::poll(&room, 1, kSliceMs);
  }
  return std::nullopt;
}

// Looks in pending_ before it checks the stop, the deadline or the port. If one read brought two
// answers, the second is returned by the next call without any waiting.
AdapterPort::Answer AdapterPort::read_answer(std::chrono::milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  std::array<char, 4096> buffer{};
  bool read_any = false;
  for (;;) {
    if (const std::size_t prompt = pending_.find('>', searched_); prompt != std::string::npos) {
      const bool overlong = std::exchange(overlong_, false);
      Answer answer{overlong ? Answer::Kind::Overlong : Answer::Kind::Prompt,
                    overlong ? std::string() : pending_.substr(0, prompt),
                    std::exchange(padded_, false)};
      pending_.erase(0, prompt + 1);
      searched_ = 0;
      return answer;
    }
    // The prompt is a single byte, so the next search can start at the old end without missing one
    // split across reads.
    searched_ = pending_.size();
    // Past the bound the whole answer is dropped, never cut: what follows a cut would be read as
    // the answers to later requests. Reading goes on to its own prompt.
    if (pending_.size() > kLongestAnswer) {
      pending_.clear();
      searched_ = 0;
      overlong_ = true;
    }
    if (stop_.load()) return {Answer::Kind::Stopped, {}};
    if (Clock::now() >= deadline) {
      searched_ = 0;
      padded_ = false;
      // read_any also covers bytes that left nothing in pending_, such as NULs or a dropped
      // overlong part. overlong_ stays set, so the rest of that answer is still reported as
      // Overlong when its prompt comes.
      const bool talked = read_any || !pending_.empty();
      return {Answer::Kind::Timeout, std::exchange(pending_, {}), false, talked};
    }
    pollfd ready{fd_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, left_ms(deadline));
    if (polled < 0 && errno != EINTR) {
      return {Answer::Kind::Failed, "Serial read failed: " + system_error_text(errno)};
    }
    // A slice without data or an interrupted poll goes round again to check the stop and the
    // deadline.
    if (polled <= 0) continue;
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count == 0) return {Answer::Kind::Failed, "Device disconnected"};
    if (count < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return {Answer::Kind::Failed, read_failure(errno)};
    }
    read_any = true;
    for (ssize_t i = 0; i < count; ++i) {
      // The adapter pads with NUL bytes now and then.
      if (buffer[static_cast<std::size_t>(i)] != '\0') {
        pending_.push_back(buffer[static_cast<std::size_t>(i)]);
      } else {
        padded_ = true;
      }
    }
  }
}

AdapterPort::Answer AdapterPort::ask(std::string_view command, std::chrono::milliseconds wait) {
  if (auto failure = write(command)) return {Answer::Kind::Failed, std::move(*failure)};
  Answer answer = read_answer(wait);
  // A clone that keeps its echo after ATE0 repeats the command first.
  if (answer.kind == Answer::Kind::Prompt && !command.empty() && answer.text.starts_with(command) &&
      answer.text.size() > command.size() &&
      (answer.text[command.size()] == '\r' || answer.text[command.size()] == '\n')) {
    answer.text.erase(0, command.size() + 1);
  }
  return answer;
}

// Bytes read here are discarded and never reach pending_. The wait is one unsliced poll that does
// not look at stop_, so callers should keep it short; a negative value would block without limit.
std::optional<AdapterPort::Answer> AdapterPort::watch(std::chrono::milliseconds wait) {
  pollfd ready{fd_, POLLIN, 0};
  const int polled = ::poll(&ready, 1, static_cast<int>(wait.count()));
  if (polled < 0 && errno != EINTR) {
    return Answer{Answer::Kind::Failed, "Serial read failed: " + system_error_text(errno)};
  }
  if (polled <= 0) return std::nullopt;
  std::array<char, 512> buffer{};
  const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
  if (count == 0) return Answer{Answer::Kind::Failed, "Device disconnected"};
  if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    return Answer{Answer::Kind::Failed, read_failure(errno)};
  }
  return std::nullopt;
}

}  // namespace zelk::elm327
