#pragma once

#include <array>
#include <string>

#include "base/result.hpp"
#include "elm327/adapter_port.hpp"
#include "elm327/protocols.hpp"
#include "obd/device_messages.hpp"

namespace zelk::elm327 {

// The port's own rate first, then the rates these adapters ship with.
inline constexpr std::array<int, 5> kDetectionRates = {115200, 38400, 9600, 230400, 500000};

// An adapter that answered, set up and found the vehicle.
struct Handshake {
  obd::HelloInfo hello;
  BusProtocol protocol;
};

// Looks for an ELM327 (ATI) at each detection rate, sets it up (defaults, echo and line feeds
// off, spaces off, headers on so the ECU is known, adaptive timing, automatic protocol) and
// searches for the vehicle. The failure is a text for the driver: no adapter at any rate, no
// vehicle (with the ignition hint), or a bus this program does not read.
Result<Handshake> handshake(AdapterPort& port, const std::string& path);

// The set-up again, at the rate already found: after the adapter restarted mid-session.
Status set_up(AdapterPort& port);

// The longest wait for the car that fits its bus (ATST), so that adaptive timing runs as fast as
// the bus allows and cuts no answer. A clone without ATST is left as it is.
Status tune_timing(AdapterPort& port, const BusProtocol& protocol);

}  // namespace zelk::elm327
