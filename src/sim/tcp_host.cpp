#include "sim/tcp_host.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "base/broken_pipe.hpp"
#include "base/errno_text.hpp"
#include "base/thread_name.hpp"

namespace zelk::sim {
namespace {

// The longest sleep of the loop; a caller, a command, a stop or an unplug wake it sooner.
constexpr int kMaxWaitMs = 1000;

std::string errno_text(const char* what) {
  return std::string(what) + ": " + system_error_text(errno);
}

// A listening socket on 127.0.0.1:`port`; the errno text otherwise.
Result<UniqueFd> listen_on(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return Result<UniqueFd>::failure(errno_text("Cannot create a socket"));
  const int on = 1;
  // A replug serves the same port again at once, though the last connection lingers.
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return Result<UniqueFd>::failure(
        errno_text(("Cannot listen on port " + std::to_string(port)).c_str()));
  }
  if (::listen(fd.get(), 1) != 0) return Result<UniqueFd>::failure(errno_text("Cannot listen"));
  return fd;
}

std::uint16_t bound_port(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

void drain(int fd) {
  char bytes[64];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

Result<std::unique_ptr<TcpHost>> TcpHost::open(LineDevice& device, PtyHostSettings settings,
                                               std::uint16_t port) {
  using R = Result<std::unique_ptr<TcpHost>>;
  // A caller that goes while output is on its way must not end the simulator.
  ignore_broken_pipe();
  auto listener = listen_on(port);
  if (!listener.ok()) return R::failure(listener.error());
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
    return R::failure(errno_text("Cannot create a pipe"));
  const std::uint16_t taken = bound_port(listener.value().get());
  return std::unique_ptr<TcpHost>(new TcpHost(device, std::move(settings),
                                              std::move(listener.value()), taken, UniqueFd(wake[0]),
                                              UniqueFd(wake[1])));
}

TcpHost::TcpHost(LineDevice& device, PtyHostSettings settings, UniqueFd listener,
                 std::uint16_t port, UniqueFd wake_read, UniqueFd wake_write)
    : device_(device),
      settings_(std::move(settings)),
      listener_(std::move(listener)),
      port_(port),
      wake_read_(std::move(wake_read)),
      wake_write_(std::move(wake_write)),
      commands_(settings_.command_end),
      pacer_(settings_.bytes_per_second, settings_.full_speed, settings_.line_end),
      plug_(settings_.unplug_after_ms, settings_.replug_after_ms) {
  thread_ = std::thread([this] {
    name_this_thread("zelk-sim-tcp");
    run();
  });
}

TcpHost::~TcpHost() {
  stop_ = true;
  const char byte = 1;
  [[maybe_unused]] const auto ignored = ::write(wake_write_.get(), &byte, 1);
  thread_.join();
}

std::string TcpHost::slave_path() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

std::optional<std::string> TcpHost::plugged_path() const {
  if (unplugged_.load()) return std::nullopt;
  return slave_path();
}

void TcpHost::unplug() {
  unplug_now_ = true;
  const char byte = 1;
  [[maybe_unused]] const auto ignored = ::write(wake_write_.get(), &byte, 1);
}

std::int64_t TcpHost::now_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               started_)
      .count();
}

void TcpHost::run() {
  while (!stop_) {
    const std::int64_t now = now_ms();
    if (!listener_.valid()) {
      if (plug_.replug_due(now)) {
        if (auto listener = listen_on(port_); listener.ok()) {
          listener_ = std::move(listener.value());
          plug_.replugged();
          unplugged_ = false;
          continue;
        }
      }
    } else if (unplug_now_.exchange(false) || plug_.unplug_due(now) ||
               device_.take_unplug_request()) {
      if (!pull_plug(now)) {
        // Away for good: only a stop is waited for.
        pollfd wake{wake_read_.get(), POLLIN, 0};
        while (!stop_) ::poll(&wake, 1, kMaxWaitMs);
        return;
      }
      continue;
    }
    sleep_until_next(now);
  }
  // What the caller wrote as it let go (its "PAUSE") is still heard.
  if (caller_.valid()) {
    commands_.read_from(caller_.get(),
                        [this](const std::string& command) { device_.receive(command, now_ms()); });
  }
}

void TcpHost::accept_caller(std::int64_t now) {
  UniqueFd caller(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (!caller.valid()) return;
  const int on = 1;
  ::setsockopt(caller.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  caller_ = std::move(caller);
  device_.link_opened(now);
  pacer_.restart();
  plug_.link_opened(now);
}

bool TcpHost::serve_caller(std::int64_t now, short events) {
  if ((events & POLLIN) != 0) {
    commands_.read_from(caller_.get(), [this, now](const std::string& command) {
      if (settings_.command_log)
        std::ofstream(*settings_.command_log, std::ios::app) << command << '\n';
      // Behind the radio sits the adapter's own serial line at its shipped rate.
      device_.note_line_rate(static_cast<int>(settings_.bytes_per_second * 10));
      device_.receive(command, now);
    });
  }
  if ((events & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return false;
  device_.advance(now);
  if (const std::uint64_t dropped = pacer_.queue(device_.take_output())) {
    device_.note_dropped(dropped);
  }
  pacer_.write(caller_.get());
  return true;
}

void TcpHost::end_caller(std::int64_t now) {
  device_.link_closed(now);
  caller_.reset();
  commands_.clear();
  pacer_.clear();
}

bool TcpHost::pull_plug(std::int64_t now) {
  unplugged_ = true;  // before the close, so whoever sees the end of stream sees this too
  // The port goes before the link ends: a caller that sees the end and dials again at once
  // must find nobody there, not a backlog that is reset a moment later.
  listener_.reset();
  if (caller_.valid()) end_caller(now);
  return plug_.unplugged(now);
}

void TcpHost::sleep_until_next(std::int64_t now) {
  pollfd waits[3] = {{wake_read_.get(), POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
  std::int64_t longest = kMaxWaitMs;
  if (caller_.valid()) {
    longest = std::min<std::int64_t>(longest, device_.next_due_ms() - now);
    waits[1] = {caller_.get(),
                static_cast<short>(POLLIN | POLLRDHUP | (pacer_.waits_for_room() ? POLLOUT : 0)),
                0};
  } else if (listener_.valid()) {
    waits[2] = {listener_.get(), POLLIN, 0};
  } else {
    longest = std::clamp<std::int64_t>(plug_.until_replug(now), 0, kMaxWaitMs);
  }
  if (const auto unplug_at = plug_.unplug_at()) longest = std::min(longest, *unplug_at - now);
  int timeout = static_cast<int>(std::max<std::int64_t>(longest, 0));
  if (caller_.valid()) timeout = pacer_.limit_wait(timeout);
  ::poll(waits, 3, timeout);
  drain(wake_read_.get());
  const std::int64_t later = now_ms();
  if (waits[2].revents != 0) accept_caller(later);
  if (caller_.valid() && !serve_caller(later, waits[1].revents)) end_caller(later);
}

}  // namespace zelk::sim
