/*
 * Both lookups end in one constant table: a protocol answer is first cut down to a single hex
 * digit, whose value is then searched for like a plain number.
 */
#include "elm327/protocols.hpp"

#include <array>

#include "base/hex.hpp"

namespace zelk::elm327 {
namespace {

constexpr std::array<BusProtocol, 10> kProtocols = {{
    {1, "SAE J1850 PWM", false, false, true},
    {2, "SAE J1850 VPW", false, false, true},
    {3, "ISO 9141-2", false, false, true},
    {4, "ISO 14230-4 KWP (5 baud init)", false, false, true},
    {5, "ISO 14230-4 KWP (fast init)", false, false, true},
    {6, "ISO 15765-4 CAN 11/500", true, false, true},
    {7, "ISO 15765-4 CAN 29/500", true, true, true},
    {8, "ISO 15765-4 CAN 11/250", true, false, true},
    {9, "ISO 15765-4 CAN 29/250", true, true, true},
    // Heavy vehicles: no Mode 01 on this bus.
    {10, "SAE J1939 CAN 29/250", true, true, false},
}};

}  // namespace

std::optional<BusProtocol> bus_protocol(int number) {
  for (const BusProtocol& protocol : kProtocols) {
    if (protocol.number == number) return protocol;
  }
  return std::nullopt;
}

std::optional<BusProtocol> parse_protocol_number(std::string_view answer) {
  // Just one leading "A" goes: "AA" leaves "A", value 10, the J1939 entry, while a bare "A" leaves
  // nothing and names no bus.
  if (!answer.empty() && (answer[0] == 'A' || answer[0] == 'a')) answer.remove_prefix(1);
  if (answer.size() != 1) return std::nullopt;
  // Zero and the negative value of a non-hex character match no entry.
  return bus_protocol(hex_digit_value(answer[0]));
}

}  // namespace zelk::elm327
