#include "sim/pty_host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "base/baud_rate.hpp"
#include "base/errno_text.hpp"
#include "base/thread_name.hpp"

namespace zelk::sim {
namespace {

using Clock = std::chrono::steady_clock;

// While nobody holds the port open the master reports a hang-up at once, so it cannot tell the
// loop of a new open: the open watch does, and where there is none the loop looks on this
// period. Commands the program writes meanwhile wait in the terminal for it.
constexpr int kDisconnectedCheckMs = 50;
// With the open watch, the longest sleep while nobody holds the port: a safety net only.
constexpr int kOpenWatchedWaitMs = 1000;
// Longest wait of the loop while connected. A close by the program wakes it at once (the master
// hangs up), and so do the device's next event, the pacer, an unplug or a stop.
constexpr int kMaxWaitMs = 1000;
// How long an unplug waits for the program to take bytes already written.
constexpr int kDrainLimitMs = 1000;

std::string errno_text(const char* what) {
  return std::string(what) + ": " + system_error_text(errno);
}

int open_slave(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// Bytes written for a connection that has ended stay queued on the slave side and would reach
// the next opener; a new connection must start clean.
void discard_unread(const std::string& slave_path) {
  const int fd = open_slave(slave_path);
  if (fd < 0) return;
  tcflush(fd, TCIFLUSH);
  ::close(fd);
}

// Waits (bounded) until the program has read what is already written: closing the master throws
// away whatever is still queued for the slave.
void wait_until_read(const std::string& slave_path) {
  const int fd = open_slave(slave_path);
  if (fd < 0) return;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kDrainLimitMs);
  int queued = 0;
  while (ioctl(fd, FIONREAD, &queued) == 0 && queued > 0 && Clock::now() < deadline) {
    poll(nullptr, 0, 5);
  }
  ::close(fd);
}

// Appends one received command to the command log (a test watches what the device heard).
void append_line(const std::string& path, const std::string& line) {
  std::ofstream(path, std::ios::app) << line << '\n';
}

// Empties the wake pipe, so it only wakes the loop once per request.
void drain(int fd) {
  char bytes[64];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

// A new pseudo-terminal pair in raw mode, its master and the slave's path.
Result<std::pair<int, std::string>> open_pty() {
  using R = Result<std::pair<int, std::string>>;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0) return R::failure(errno_text("Cannot create a pseudo-terminal"));
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    const std::string text = errno_text("Cannot prepare the pseudo-terminal");
    ::close(master);
    return R::failure(text);
  }
  // Raw 8N1 on the pair, so a client that never sets its own termios still gets bytes as sent
  // (no echo, no line editing, no newline translation).
  termios tio{};
  if (tcgetattr(master, &tio) == 0) {
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcsetattr(master, TCSANOW, &tio);
  }
  // One open and close of the slave puts the master into the hung-up state, which is how a later
  // open by the program becomes visible.
  const int slave = open_slave(name);
  if (slave < 0) {
    const std::string text = errno_text("Cannot open the pseudo-terminal");
    ::close(master);
    return R::failure(text);
  }
  ::close(slave);
  return std::pair<int, std::string>(master, name);
}

}  // namespace

Result<std::unique_ptr<PtyHost>> PtyHost::open(LineDevice& device, PtyHostSettings settings) {
  using R = Result<std::unique_ptr<PtyHost>>;
  auto pty = open_pty();
  if (!pty.ok()) return R::failure(pty.error());
  const auto [master, name] = pty.value();
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    const std::string text = errno_text("Cannot create a pipe");
    ::close(master);
    return R::failure(text);
  }
  return std::unique_ptr<PtyHost>(
      new PtyHost(device, std::move(settings), master, wake[0], wake[1], name));
}

PtyHost::PtyHost(LineDevice& device, PtyHostSettings settings, int master, int wake_read,
                 int wake_write, std::string slave_path)
    : device_(device),
      settings_(std::move(settings)),
      master_(master),
      wake_read_(wake_read),
      wake_write_(wake_write),
      slave_path_(std::move(slave_path)),
      commands_(settings_.command_end),
      pacer_(settings_.bytes_per_second, settings_.full_speed, settings_.line_end),
      plug_(settings_.unplug_after_ms, settings_.replug_after_ms) {
  opens_.watch(slave_path_);
  thread_ = std::thread([this] {
    name_this_thread("zelk-sim");
    run();
  });
}

int PtyHost::line_speed() const {
  termios settings{};
  if (master_ < 0 || ::tcgetattr(master_, &settings) != 0) return 0;
  return baud_of_speed(cfgetospeed(&settings));
}

PtyHost::~PtyHost() {
  stop_ = true;
  wake();
  thread_.join();
  if (master_ >= 0) ::close(master_);
  ::close(wake_read_);
  ::close(wake_write_);
}

void PtyHost::wake() {
  const char byte = 1;
  [[maybe_unused]] const auto ignored = ::write(wake_write_, &byte, 1);
}

std::string PtyHost::slave_path() const {
  const std::lock_guard lock(path_mutex_);
  return slave_path_;
}

std::optional<std::string> PtyHost::plugged_path() const {
  const std::lock_guard lock(path_mutex_);
  if (unplugged_.load()) return std::nullopt;
  return slave_path_;
}

void PtyHost::unplug() {
  unplug_now_ = true;
  wake();
}

// Serves a new pseudo-terminal in place of the closed one; false when none could be made.
bool PtyHost::replug() {
  auto pty = open_pty();
  if (!pty.ok()) return false;
  const std::lock_guard lock(path_mutex_);
  master_ = pty.value().first;
  slave_path_ = pty.value().second;
  opens_.watch(slave_path_);
  unplugged_ = false;
  return true;
}

std::int64_t PtyHost::now_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
}

void PtyHost::run() {
  while (!stop_) {
    const std::int64_t now = now_ms();
    if (master_ < 0) {
      wait_for_replug(now);
      continue;
    }
    follow_link(now);
    if (unplug_now_.exchange(false) || plug_.unplug_due(now) || device_.take_unplug_request()) {
      if (!unplug(now)) return;
      continue;
    }
    if (connected_) serve_output(now);
    sleep_until_next();
  }
  // What the program wrote as it let go of the port (its "PAUSE") is still heard.
  if (connected_ && master_ >= 0) take_commands(now_ms());
}

void PtyHost::take_commands(std::int64_t now) {
  commands_.read_from(master_, [this, now](const std::string& command) {
    if (settings_.command_log) append_line(*settings_.command_log, command);
    device_.note_line_rate(line_speed());
    device_.receive(command, now);
  });
}

void PtyHost::follow_link(std::int64_t now) {
  pollfd link{master_, POLLIN, 0};
  poll(&link, 1, 0);
  const bool hung_up = (link.revents & POLLHUP) != 0;
  // Commands written just before the program closed the port (its "PAUSE") are still
  // readable next to the hang-up, so they are taken first.
  if (connected_ && (link.revents & POLLIN) != 0) take_commands(now);
  if (connected_ && hung_up) {
    device_.link_closed(now);
    end_link();
    discard_unread(slave_path_);
  } else if (!connected_ && !hung_up) {
    connected_ = true;
    device_.link_opened(now);
    pacer_.restart();
    plug_.link_opened(now);
  }
}

void PtyHost::end_link() {
  connected_ = false;
  commands_.clear();
  pacer_.clear();
}

bool PtyHost::unplug(std::int64_t now) {
  if (connected_) {
    device_.link_closed(now);
    wait_until_read(slave_path_);
  }
  {
    const std::lock_guard lock(path_mutex_);
    unplugged_ = true;  // before the close, so whoever sees the end of stream sees this too
  }
  ::close(master_);
  master_ = -1;
  end_link();
  return plug_.unplugged(now);
}

void PtyHost::wait_for_replug(std::int64_t now) {
  if (plug_.replug_due(now) && replug()) {
    plug_.replugged();
    return;
  }
  unplug_now_ = false;
  pollfd waits[1] = {{wake_read_, POLLIN, 0}};
  poll(waits, 1,
       static_cast<int>(std::clamp<std::int64_t>(plug_.until_replug(now), 1, kMaxWaitMs)));
  drain(wake_read_);
}

void PtyHost::serve_output(std::int64_t now) {
  device_.advance(now);
  if (const std::uint64_t dropped = pacer_.queue(device_.take_output())) {
    device_.note_dropped(dropped);
  }
  pacer_.write(master_);
}

// Sleeps until the next thing to do: a command, the device's next event, the pacer's next byte,
// an unplug, a stop request, or a change of the link state.
void PtyHost::sleep_until_next() {
  const std::int64_t now = now_ms();
  pollfd waits[2] = {{wake_read_, POLLIN, 0}, {-1, 0, 0}};
  std::int64_t longest = kDisconnectedCheckMs;
  if (connected_) {
    longest = std::min<std::int64_t>(kMaxWaitMs, device_.next_due_ms() - now);
    waits[1] = {master_, static_cast<short>(POLLIN | (pacer_.waits_for_room() ? POLLOUT : 0)), 0};
  } else if (opens_.fd() >= 0) {
    longest = kOpenWatchedWaitMs;
    waits[1] = {opens_.fd(), POLLIN, 0};
  }
  if (const auto unplug_at = plug_.unplug_at()) longest = std::min(longest, *unplug_at - now);
  int timeout = static_cast<int>(std::max<std::int64_t>(longest, 0));
  if (connected_) timeout = pacer_.limit_wait(timeout);
  poll(waits, 2, timeout);
  drain(wake_read_);
  // The link's state is looked at again before the next sleep, so an open forgotten here is
  // still seen.
  opens_.drain();
}

}  // namespace zelk::sim
