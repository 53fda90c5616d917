#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::serial {

// The longest text the interface accepts as one command.
inline constexpr std::size_t kLongestCommand = 31;

// One accepted interface command. For MASK the three arguments are set.
struct InterfaceCommand {
  // "PING", "POLL", "START", "PAUSE", "CLEAR", "RECORD", "MASK", or a diagnostic request:
  // "DIAG READ" (lamp, monitors, codes, freeze frame, vehicle information) or "DIAG CLEAR"
  // (clear the codes).
  std::string word;
  std::uint16_t ecu = 0;
  std::uint8_t page_index = 0;
  std::uint32_t mask = 0;

  bool operator==(const InterfaceCommand&) const = default;
};

// The command `text` stands for, or nothing when the interface would not accept it: a fixed
// text exactly, or "MASK <ecu> <page index> <mask>" with single spaces, ECU 7E8..7EF as three
// hex digits of either case, page index 0..7, mask a decimal u32 (leading "+" and zeros allowed).
std::optional<InterfaceCommand> parse_command(std::string_view text);

}  // namespace zelk::serial
