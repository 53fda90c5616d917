#include "elm327/link_driver.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "base/errno_text.hpp"
#include "elm327/adapter_session.hpp"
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

// What the wait for the hello saw.
struct Waited {
  enum class Kind { Interface, Silent, Ended, Stopped };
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

// Writes the interface's commands as they come and reads until a device line arrives or the
// wait has passed.
Waited wait_for_hello(int fd, const std::atomic<bool>& stop, serial::CommandReceiver& commands) {
  Waited waited{Waited::Kind::Silent, {}, {}, {}};
  serial::Framer framer;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kHelloWaitMs);
  std::array<char, 1024> buffer{};
  while (Clock::now() < deadline) {
    if (stop.load()) {
      waited.kind = Waited::Kind::Stopped;
      return waited;
    }
    while (auto command = commands.try_receive()) {
      const std::string line = *command + "\n";
      if (::write(fd, line.data(), line.size()) < 0 && errno != EAGAIN) {
        return {Waited::Kind::Ended, {}, {}, failure_text("Serial write failed: ", errno)};
      }
      waited.commands.push_back(std::move(*command));
    }
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count == 0) return {Waited::Kind::Ended, {}, {}, serial::kDisconnectedText};
    if (count < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return {Waited::Kind::Ended, {}, {}, failure_text("Serial read failed: ", errno)};
    }
    const std::string_view bytes(buffer.data(), static_cast<std::size_t>(count));
    if (waited.bytes.size() + bytes.size() <= kWaitBufferLimit) waited.bytes += bytes;
    for (const std::string& line : framer.push(bytes)) {
      if (is_device_line(line)) {
        waited.kind = Waited::Kind::Interface;
        return waited;
      }
    }
  }
  return waited;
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

serial::PortDriver port_driver(LinkKind kind, std::string path) {
  return [kind, path = std::move(path)](serial::OpenPort port, const std::atomic<bool>& stop,
                                        serial::CommandReceiver commands,
                                        const serial::ReaderAction& action) {
    if (kind == LinkKind::Interface) {
      serial::run(std::move(port), stop, std::move(commands), action);
      return;
    }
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
    if (kind == LinkKind::Automatic) {
      Waited waited = wait_for_hello(port.fd(), stop, commands);
      switch (waited.kind) {
        case Waited::Kind::Interface:
          serial::run(std::move(port), stop, std::move(commands), action, waited.bytes);
          return;
        case Waited::Kind::Ended:
          action(serial::ReaderEventKind::Error, waited.failure);
          return;
        case Waited::Kind::Stopped:
          // It may well be the interface: it hears PAUSE as from its own reader.
          if (::write(port.fd(), "PAUSE\n", 6) < 0) return;
          return;
        case Waited::Kind::Silent:
          early = std::move(waited.commands);
          break;
      }
    }
    drive_adapter(port, stop, commands, action, path, early);
  };
}

}  // namespace zelk::elm327
