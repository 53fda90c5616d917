/*
 * Registers the page's three serial commands and carries them out on the shared SerialState.
 * Connecting ends the old link, opens the listed port and moves it into a new reader thread, which
 * also gets the receiving end of a command queue and a stop flag shared with the link. Later
 * commands pass the grammar check and then go into the stored link's queue. The three share one
 * family, so connects, disconnects and sends run one at a time in the page's order.
 */
#include "main/serial_commands.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "main/reader_thread.hpp"
#include "serial/command_grammar.hpp"
#include "serial/command_queue.hpp"
#include "serial/open.hpp"

namespace zelk {
namespace {

// A failed enumeration keeps its own error; kPortGoneText means the list was read and holds no
// port with exactly this path.
Status listed(serial::PortEnumerator& ports, const std::string& path) {
  auto reported = ports.enumerate();
  if (!reported.ok()) return Status::failure(reported.error());
  const bool found = std::any_of(reported.value().begin(), reported.value().end(),
                                 [&path](const serial::ReportedPort& p) { return p.path == path; });
  return found ? ok_status() : Status::failure(kPortGoneText);
}

Result<Json> nothing_or_error(const Status& status) {
  if (!status.ok()) return Result<Json>::failure(status.error());
  return Json(nullptr);
}

}  // namespace

Status connect_serial(AppStates& states, AppHandle& app, const std::string& path,
                      std::uint32_t connection) {
  // The old reader is joined before the new port is looked up, so the two never hold the port
  // together. A connect that fails further down therefore leaves no connection at all, not the
  // previous one.
  states.serial.close();
  if (Status check = listed(app.ports, path); !check.ok()) return check;
  Result<serial::OpenPort> port = serial::open(path);
  if (!port.ok()) return Status::failure(port.error());

  auto [commands, receiver] = serial::make_command_queue();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  Connection link{commands, stop,
                  start_reader_thread(std::move(port.value()), stop, std::move(receiver),
                                      app.events, states.log.handle(), connection)};
  if (Status queued = commands.send("PING"); !queued.ok()) {
    // The port failed at once; the reader has ended (or is ending) with "error" and "closed".
    link.reader.join();
    return queued;
  }
  // Stored only after PING is queued, so PING goes ahead of whatever is sent through SerialState.
  states.serial.store(std::move(link));
  return ok_status();
}

Status send_command(SerialState& serial, const std::string& command) {
  // The parsed form is dropped and the text itself is queued. Unsupported text gets this error
  // even when nothing is connected.
  if (!serial::parse_command(command)) return Status::failure(kUnsupportedCommandText);
  return serial.send(command);
}

Status install_serial_commands(Router& router, AppStates& states, AppHandle& app) {
  return first_failure({
      router.add("connect_serial", kSerialFamily,
                 {{"path", ArgType::String}, {"connection", ArgType::U32}},
                 [&states, &app](const Json& args) -> Result<Json> {
                   return nothing_or_error(connect_serial(states, app,
                                                          args["path"].get<std::string>(),
                                                          args["connection"].get<std::uint32_t>()));
                 }),
      router.add("disconnect_serial", kSerialFamily, {},
                 [&states](const Json&) -> Result<Json> {
                   states.serial.close();
                   return Json(nullptr);
                 }),
      router.add("send_command", kSerialFamily, {{"command", ArgType::String}},
                 [&states](const Json& args) -> Result<Json> {
                   return nothing_or_error(
                       send_command(states.serial, args["command"].get<std::string>()));
                 }),
  });
}

}  // namespace zelk
