#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ecu_id.hpp"

namespace zelk::sim {

// One trouble code in one ECU's memory.
struct SimCode {
  int ecu = kEngineEcu;
  std::array<std::uint8_t, 2> bytes{};

  bool operator==(const SimCode&) const = default;
};

// What the simulated car's ECUs remember of their faults, as the options set it (the ELM327
// personality serves it; the interface's firmware reads live data only).
struct FaultOptions {
  std::vector<SimCode> stored;     // stored=[ECU:]CODE+...
  std::vector<SimCode> pending;    // pending=[ECU:]CODE+...
  std::vector<SimCode> permanent;  // permanent=[ECU:]CODE+...
  // sticky=[ECU:]CODE+...: stored codes whose fault is still there, so they are stored again
  // right after a clear (with the lamp as it was).
  std::vector<SimCode> sticky;
  bool mil = false;  // mil: the check-engine lamp is on
  // monitors=HEX: PID 01 bytes B, C and D (which monitors run and which are not complete);
  // by default a spark-ignition engine with every monitor it runs complete.
  std::uint32_t monitors = 0x076500;
  std::optional<std::array<std::uint8_t, 2>> freeze;  // freeze=CODE: the engine's freeze frame
  std::optional<std::string> vin;                     // vin=TEXT
  bool engine_off = false;                            // engine-off: ignition on, engine stopped
};

// "7E9": an ECU's response identifier (7E8-7EF), three hex digits.
std::optional<int> parse_ecu_id(std::string_view text);

// "P0301+P0420+7E9:U0100": codes of the engine ECU unless an ECU (7E8-7EF) and ":" come first.
// Nothing for a list with any item out of that form.
std::optional<std::vector<SimCode>> parse_code_list(const std::string& text);

// Six hex digits: bytes B, C and D of PID 01.
std::optional<std::uint32_t> parse_monitor_bytes(const std::string& text);

}  // namespace zelk::sim
