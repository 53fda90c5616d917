#pragma once

#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "elm327/link_driver.hpp"
#include "main/app_states.hpp"
#include "main/router.hpp"

namespace zelk {

inline constexpr const char* kPortGoneText = "Serial port is no longer available; refresh the list";
inline constexpr const char* kUnsupportedCommandText = "Unsupported command";

inline constexpr const char* kUnknownLinkKindText =
    "Unknown kind of interface: expected automatic, interface or elm327";

// Closes any current link, checks `path` against the port listing byte for byte, opens it and
// starts its driver for the kind of hardware the user named (automatic detection by default);
// the device receives "PING" first.
Status connect_serial(AppStates& states, AppHandle& app, const std::string& path,
                      std::uint32_t connection,
                      elm327::LinkKind kind = elm327::LinkKind::Automatic);

// Checks `command` against the interface grammar and queues it on the open link.
Status send_command(SerialState& serial, const std::string& command);

// The port and the link: list_ports, connect_serial, disconnect_serial and send_command run one
// at a time, in call order, so a command sent after a connect reaches the new link.
inline constexpr const char* kSerialFamily = "serial";

// connect_serial, disconnect_serial and send_command.
Status install_serial_commands(Router& router, AppStates& states, AppHandle& app);

}  // namespace zelk
