/*
 * Opens, replaces and closes the serial link and queues commands on it. A connect passes through
 * the address check, the port listing for non-socket addresses, the opening of the link and a
 * first "PING" before the link is stored in SerialState, where send_command finds it. Every
 * failure on that path leaves no link stored.
 */
#include "main/connection/serial_commands.hpp"

#include <algorithm>
#include <utility>

#include "main/connection/connection_events.hpp"
#include "obd/command_grammar.hpp"
#include "serial/link.hpp"
#include "serial/link_address.hpp"

namespace zelk {
namespace {

// A failed enumeration keeps its own error and kind; kPortGoneText is used when the listing worked
// but lacks the path.
Status listed(serial::PortEnumerator& ports, const std::string& path) {
  auto reported = ports.enumerate();
  if (!reported.ok()) return Status::failure(reported.error(), reported.error_kind());
  const bool found = std::any_of(reported.value().begin(), reported.value().end(),
                                 [&path](const serial::ReportedPort& p) { return p.path == path; });
  return found ? ok_status() : Status::failure(kPortGoneText);
}

}  // namespace

Status connect_serial(AppStates& states, AppHandle& app, const std::string& path,
                      std::uint32_t connection, elm327::LinkKind kind) {
  // The old link goes first, because its reader owns the port and the same path may be opened
  // again below. A connect that then fails therefore leaves the user disconnected, not on the
  // earlier link.
  states.serial.close();
  // An adapter on the network or on Bluetooth is not in the port list: its address is tried.
  const auto address = serial::parse_link_address(path);
  if (!address) return Status::failure("Not an adapter address: " + path);
  if (!address->is_socket()) {
    if (Status check = listed(app.ports, path); !check.ok()) return check;
  }
  Result<serial::Link> link = serial::Link::open(
      path, connection_events(app.events, states.log.handle(), connection),
      elm327::port_driver(kind, path, adapter_seen_event(app.events, connection)));
  if (!link.ok()) return Status::failure(link.error(), link.error_kind());
  // Queued before the link is stored: once stored, send_command could reach it and put another
  // command ahead of "PING".
  if (Status queued = link.value().send("PING"); !queued.ok()) {
    // The port failed at once; the reader has ended (or is ending) with "error" and "closed".
    link.value().close();
    return queued;
  }
  states.serial.store(std::move(link.value()));
  return ok_status();
}

// The parse result serves just as a yes or no; the text is queued exactly as it was given.
Status send_command(SerialState& serial, const std::string& command) {
  if (!obd::parse_command(command)) return Status::failure(kUnsupportedCommandText);
  return serial.send(command);
}

Status install_serial_commands(Router& router, AppStates& states, AppHandle& app) {
  return first_failure({
      router.add("connect_serial", kSerialFamily,
                 {{"path", ArgType::String}, {"connection", ArgType::U32}},
                 [&states, &app](const Json& args) -> Result<Json> {
                   // "kind" is optional: a page that does not name the hardware gets detection.
                   const auto named = args.find("kind");
                   // The router's argument list above does not name "kind", so its type is checked
                   // here. A missing key means Automatic, "elm327" goes to the parser, and a
                   // number or an explicit null gives nullopt and is refused.
                   const auto kind =
                       named == args.end()  ? std::optional(elm327::LinkKind::Automatic)
                       : named->is_string() ? elm327::parse_link_kind(named->get<std::string>())
                                            : std::nullopt;
                   // Refused before connect_serial runs, so an unknown kind does not close the
                   // current link.
                   if (!kind) return Result<Json>::failure(kUnknownLinkKindText);
                   return null_or_failure(
                       connect_serial(states, app, args["path"].get<std::string>(),
                                      args["connection"].get<std::uint32_t>(), *kind));
                 }),
      router.add("disconnect_serial", kSerialFamily, {},
                 [&states](const Json&) -> Result<Json> {
                   states.serial.close();
                   return Json(nullptr);
                 }),
      router.add("send_command", kSerialFamily, {{"command", ArgType::String}},
                 [&states](const Json& args) -> Result<Json> {
                   return null_or_failure(
                       send_command(states.serial, args["command"].get<std::string>()));
                 }),
  });
}

}  // namespace zelk
