#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "elm327/adapter_port.hpp"
#include "elm327/handshake.hpp"
#include "serial/command_queue.hpp"
#include "serial/reader.hpp"

namespace zelk::elm327 {

// Three unanswered requests in a row: the adapter is gone though the port is not.
inline constexpr int kTimeoutsBeforeGivingUp = 3;
// Restarts (a new banner mid-session) in a row before the link is given up.
inline constexpr int kResetsBeforeGivingUp = 3;

// Serves the interface's protocol from a set-up adapter until `stop`, the port's end or an
// adapter that stopped answering: commands in, the interface's lines out through `action`.
// `early` are the commands that reached the port before the adapter was found.
void serve_adapter(AdapterPort& port, const Handshake& found, const std::atomic<bool>& stop,
                   serial::CommandReceiver& commands, const serial::ReaderAction& action,
                   const std::vector<std::string>& early);

}  // namespace zelk::elm327
