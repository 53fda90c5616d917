#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::obd {

// The interface's command grammar: the host checks with it what may be sent, and every firmware
// reads its command lines with it.

// The longest text the interface accepts as one command.
inline constexpr std::size_t kLongestCommand = 31;

// One accepted interface command. For MASK the three arguments are set.
struct InterfaceCommand {
  // "PING", "POLL", "START", "PAUSE", "CLEAR", "RECORD", "MASK", or a diagnostic request:
  // "DIAG READ" (lamp, monitors, codes, freeze frame, vehicle information) or "DIAG CLEAR"
  // (clear the codes), or "RAW" (one request passed to an adapter as it stands), or "ONE PID"
  // (an adapter asks the vehicle one PID a request from the start).
  std::string word;
  std::uint16_t ecu = 0;
  std::uint8_t page_index = 0;
  std::uint32_t mask = 0;
  std::string raw = {};  // RAW and CUSTOM: the request, "ATRV" or "010C"
  // CUSTOM: the ECU's request header (0x7E1), the period in ms (0: asked once, a test).
  std::uint16_t header = 0;
  std::uint32_t period_ms = 0;

  bool operator==(const InterfaceCommand&) const = default;
};

// The command `text` stands for, or nothing when the interface would not accept it: a fixed
// text exactly, or "MASK <ecu> <page index> <mask>" with single spaces, ECU 7E8..7EF as three
// hex digits of either case, page index 0..7, mask a decimal u32 (leading "+" and zeros allowed),
// or "RAW <request>" for an adapter (`raw_request_allowed`), or a driver's own request for an
// adapter: "CUSTOM <header 7E0..7E7> <request> <period ms>", "CUSTOM TEST <header> <request>"
// (asked once) and "CUSTOM CLEAR", the request a service 01, 21 or 22 and its identifier.
std::optional<InterfaceCommand> parse_command(std::string_view text);

// A request an adapter may be handed as it stands without breaking the link's own requests: an
// OBD request of one to seven bytes as upper-case hex digits ("010C", "0902"), or one of the AT
// commands that only read (ATRV, ATI, ATDP ...). AT commands that set the adapter up (echo,
// headers, protocol, line rate, a reset) would leave it answering in a form the link no longer
// reads, so they are refused.
bool raw_request_allowed(std::string_view request);

}  // namespace zelk::obd
