#include "elm327/link_driver.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "base/errno_text.hpp"
#include "elm327/adapter_session.hpp"
#include "elm327/adapter_signs.hpp"
#include "elm327/handshake.hpp"
#include "serial/framer.hpp"
#include "serial/hang_up.hpp"

namespace zelk::elm327 {
namespace {

using Clock = std::chrono::steady_clock;

// What the wait keeps of the interface's first bytes: about five seconds of its output at
// 115200 baud, far more than it sends within the wait.
constexpr std::size_t kWaitBufferLimit = std::size_t{64} * 1024;

// A line only the interface sends: JSON (even cut short or of another version). An ELM327 is
// silent until it hears a carriage return, and then never answers with a brace.
bool is_device_line(const std::string& line) { return !line.empty() && line.front() == '{'; }

// How long a port chosen as the interface that said nothing has to answer the one look for an
// ELM327 after the hello wait: an adapter answers within milliseconds.
constexpr int kLookWaitMs = 1000;
// PING again, but ended as an ELM327 ends a command: the interface takes it as the PING it has
// heard already, and an adapter answers what it holds with "?" and its prompt.
constexpr std::string_view kLook = "PING\r\n";

// What the wait for the hello saw.
struct Waited {
  enum class Kind { Interface, Adapter, Silent, Ended, Stopped };
  Kind kind;
  std::string bytes;                  // everything read, for the interface's reader
  std::vector<std::string> commands;  // what was written meanwhile, for the adapter
  std::string failure;                // Ended: the failure's text
};

// A socket whose peer has gone ends the link as an unplug does.
std::string failure_text(const char* what, int error) {
  return serial::is_hang_up(error) ? std::string(serial::kDisconnectedText)
                                   : what + system_error_text(error);
}

// Writes the interface's commands as they come and reads until a device line arrives, `signs`
// (when given) have seen an ELM327, or `wait_ms` has passed; adds what it read to `waited`.
void wait_for_hello(int fd, const std::atomic<bool>& stop, serial::CommandReceiver& commands,
                    int wait_ms, AdapterSigns* signs, Waited& waited) {
  waited.kind = Waited::Kind::Silent;
  serial::Framer framer;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  std::array<char, 1024> buffer{};
  while (Clock::now() < deadline) {
    if (stop.load()) {
      waited.kind = Waited::Kind::Stopped;
      return;
    }
    while (auto command = commands.try_receive()) {
      const std::string line = *command + "\n";
      if (::write(fd, line.data(), line.size()) < 0 && errno != EAGAIN) {
        waited = {Waited::Kind::Ended, {}, {}, failure_text("Serial write failed: ", errno)};
        return;
      }
      waited.commands.push_back(std::move(*command));
    }
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count == 0) {
      waited = {Waited::Kind::Ended, {}, {}, serial::kDisconnectedText};
      return;
    }
    if (count < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      waited = {Waited::Kind::Ended, {}, {}, failure_text("Serial read failed: ", errno)};
      return;
    }
    const std::string_view bytes(buffer.data(), static_cast<std::size_t>(count));
    if (waited.bytes.size() + bytes.size() <= kWaitBufferLimit) waited.bytes += bytes;
    for (const std::string& line : framer.push(bytes)) {
      if (is_device_line(line)) {
        waited.kind = Waited::Kind::Interface;
        return;
      }
    }
    if (signs != nullptr && signs->push(bytes)) {
      waited.kind = Waited::Kind::Adapter;
      return;
    }
  }
}

// The interface's wait, watched for an ELM327 plugged in its place: what arrives before the
// hello, and after a silent hello wait the one look. Never an adapter command.
void watch_for_adapter(int fd, const std::atomic<bool>& stop, serial::CommandReceiver& commands,
                       Waited& waited) {
  AdapterSigns signs;
  wait_for_hello(fd, stop, commands, kHelloWaitMs, &signs, waited);
  if (waited.kind != Waited::Kind::Silent) return;
  if (::write(fd, kLook.data(), kLook.size()) < 0 && errno != EAGAIN) {
    waited = {Waited::Kind::Ended, {}, {}, failure_text("Serial write failed: ", errno)};
    return;
  }
  Waited after{Waited::Kind::Silent, {}, {}, {}};
  wait_for_hello(fd, stop, commands, kLookWaitMs, &signs, after);
  if (after.kind == Waited::Kind::Ended || after.kind == Waited::Kind::Stopped) {
    waited = std::move(after);
    return;
  }
  waited.kind = after.kind;
  if (waited.bytes.size() + after.bytes.size() <= kWaitBufferLimit) waited.bytes += after.bytes;
}

// A wait the link's end or its stop cut short: the failure is reported, or PAUSE is left for the
// port, which may well be the interface and hears it as from its own reader. True when the driver
// has nothing more to do.
bool wait_ended(int fd, const Waited& waited, const serial::ReaderAction& action) {
  if (waited.kind == Waited::Kind::Ended) {
    action(serial::ReaderEventKind::Error, waited.failure);
    return true;
  }
  if (waited.kind == Waited::Kind::Stopped) {
    // Nothing more to do when it fails: the link ends either way.
    [[maybe_unused]] const ssize_t written = ::write(fd, "PAUSE\n", 6);
    return true;
  }
  return false;
}

void drive_adapter(serial::OpenPort& port, const std::atomic<bool>& stop,
                   serial::CommandReceiver& commands, const serial::ReaderAction& action,
                   const std::string& path, const std::vector<std::string>& early) {
  AdapterPort adapter(port.fd(), stop);
  const Result<Handshake> found = handshake(adapter, path);
  if (stop.load()) return;
  if (!found.ok()) {
    action(serial::ReaderEventKind::Error, found.error());
    return;
  }
  serve_adapter(adapter, found.value(), stop, commands, action, early);
}

}  // namespace

std::optional<LinkKind> parse_link_kind(std::string_view text) {
  if (text == "automatic") return LinkKind::Automatic;
  if (text == "interface") return LinkKind::Interface;
  if (text == "elm327") return LinkKind::Elm327;
  return std::nullopt;
}

serial::PortDriver port_driver(LinkKind kind, std::string path, AdapterSeen adapter_seen) {
  return [kind, path = std::move(path), adapter_seen = std::move(adapter_seen)](
             serial::OpenPort port, const std::atomic<bool>& stop, serial::CommandReceiver commands,
             const serial::ReaderAction& action) {
    // Released on the way out, also on an exception from `action`, as the reader loop does.
    struct Release {
      serial::OpenPort& port;
      serial::CommandReceiver& commands;
      ~Release() {
        commands.close();
        port.close();
      }
    } release{port, commands};
    std::vector<std::string> early;
    if (kind == LinkKind::Interface) {
      Waited waited{Waited::Kind::Silent, {}, {}, {}};
      watch_for_adapter(port.fd(), stop, commands, waited);
      if (wait_ended(port.fd(), waited, action)) return;
      if (waited.kind == Waited::Kind::Adapter && adapter_seen) adapter_seen();
      // The driver chose the interface: it is served as one whatever was seen.
      serial::run(std::move(port), stop, std::move(commands), action, waited.bytes);
      return;
    }
    if (kind == LinkKind::Automatic) {
      Waited waited{Waited::Kind::Silent, {}, {}, {}};
      wait_for_hello(port.fd(), stop, commands, kHelloWaitMs, nullptr, waited);
      if (wait_ended(port.fd(), waited, action)) return;
      if (waited.kind == Waited::Kind::Interface) {
        serial::run(std::move(port), stop, std::move(commands), action, waited.bytes);
        return;
      }
      early = std::move(waited.commands);
    }
    drive_adapter(port, stop, commands, action, path, early);
  };
}

}  // namespace zelk::elm327
