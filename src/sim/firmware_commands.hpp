#pragma once

#include <cstdint>
#include <string_view>

namespace zelk::sim {

// One command line as the firmware understands it.
struct FirmwareCommand {
  enum class Kind { Start, Pause, Record, Clear, Mask, Poll, Ping, Unknown, BadMask };
  Kind kind = Kind::Unknown;
  int ecu = 0;             // Mask: 0x7E8-0x7EF
  int page_index = 0;      // Mask: 0-7
  std::uint32_t mask = 0;  // Mask: bit 31 = PID page+1
};

// Reads one line (trailing carriage returns ignored). Accepts what the program writes plus the
// tolerances of its grammar check: lower-case ECU digits, leading zeros or "+" on the mask.
FirmwareCommand parse_firmware_command(std::string_view line);

}  // namespace zelk::sim
