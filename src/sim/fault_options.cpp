/*
 * Turns the text of the fault options into ECU identifiers, trouble codes and monitor bytes. Each
 * parser takes the whole text or returns nothing, so a caller does not see a half-read value.
 */
#include "sim/fault_options.hpp"

#include "base/ecu_id.hpp"
#include "base/hex.hpp"
#include "obd/trouble_codes.hpp"

namespace zelk::sim {
namespace {

// A reply's count of codes is one byte.
constexpr std::size_t kMaxCodes = 255;

}  // namespace

std::optional<int> parse_ecu_id(std::string_view text) {
  if (text.size() != 3) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  // Three digits can spell any value up to 0xFFF, so the range is checked once the number is
  // complete.
  if (!is_ecu_id(static_cast<unsigned>(value))) return std::nullopt;
  return value;
}

std::optional<std::vector<SimCode>> parse_code_list(const std::string& text) {
  std::vector<SimCode> codes;
  std::size_t start = 0;
  // With "<" an empty text or the empty item after a trailing "+" would go unexamined. After the
  // last item, start is size + 1, which ends the loop.
  while (start <= text.size()) {
    const std::size_t plus = std::min(text.find('+', start), text.size());
    std::string_view item = std::string_view(text).substr(start, plus - start);
    start = plus + 1;
    SimCode code;
    if (const std::size_t colon = item.find(':'); colon != std::string_view::npos) {
      const auto ecu = parse_ecu_id(item.substr(0, colon));
      if (!ecu) return std::nullopt;
      code.ecu = *ecu;
      item.remove_prefix(colon + 1);
    }
    const auto bytes = obd::trouble_code_bytes(item);
    // The limit is tested before the push, so 255 codes pass and a 256th rejects the whole list.
    if (!bytes || codes.size() == kMaxCodes) return std::nullopt;
    code.bytes = *bytes;
    codes.push_back(code);
  }
  return codes;
}

std::optional<std::uint32_t> parse_monitor_bytes(const std::string& text) {
  // Exactly six digits keep the value within 24 bits, with B on top: "076500" gives B = 07, C =
  // 65, D = 00.
  if (text.size() != 6) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace zelk::sim
