/*
 * Translates trouble codes between their two-byte form and their text, and reads whole replies of
 * the code services. Both directions index the same letter table, so they stay in step.
 * parse_trouble_codes checks the reply's frame first and then hands each byte pair to
 * trouble_code.
 */
#include "obd/trouble_codes.hpp"

#include "base/hex.hpp"
#include "obd/responses.hpp"

namespace zelk::obd {
namespace {

// A letter's position is its two-bit value in the code: P 0, C 1, B 2, U 3. Reordering changes
// both directions.
constexpr std::string_view kSystems = "PCBU";

}  // namespace

std::optional<std::string> trouble_code(std::uint8_t high, std::uint8_t low) {
  if (high == 0 && low == 0) return std::nullopt;
  std::string code(1, kSystems[high >> 6]);
  code += static_cast<char>('0' + ((high >> 4) & 0x3));
  code += "0123456789ABCDEF"[high & 0x0F];
  append_hex_byte(code, low, HexCase::Upper);
  return code;
}

// For "U0100" the letter gives 3 << 6, the digits 0 and 1 make the high byte C1, and the low byte
// is 00.
std::optional<std::array<std::uint8_t, 2>> trouble_code_bytes(std::string_view code) {
  if (code.size() != 5) return std::nullopt;
  const std::size_t system = kSystems.find(code[0]);
  if (system == std::string_view::npos || code[1] < '0' || code[1] > '3') return std::nullopt;
  int digits[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = code[2 + i];
    // Refused before the digit lookup, so that only the upper-case spelling trouble_code writes is
    // accepted.
    if (c >= 'a' && c <= 'f') return std::nullopt;
    digits[i] = hex_digit_value(c);
    if (digits[i] < 0) return std::nullopt;
  }
  const auto high = static_cast<std::uint8_t>((system << 6) | ((code[1] - '0') << 4) | digits[0]);
  const auto low = static_cast<std::uint8_t>((digits[1] << 4) | digits[2]);
  return std::array<std::uint8_t, 2>{high, low};
}

Result<std::vector<std::string>> parse_trouble_codes(std::uint8_t service,
                                                     std::span<const std::uint8_t> reply) {
  using Codes = Result<std::vector<std::string>>;
  if (reply.size() < 2 || reply[0] != service + kPositiveOffset) {
    return Codes::failure("Not a reply to this service");
  }
  const std::size_t count = reply[1];
  const std::span<const std::uint8_t> pairs = reply.subspan(2);
  if (pairs.size() != count * 2) return Codes::failure("The code count does not match the reply");
  std::vector<std::string> codes;
  codes.reserve(count);
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    // Padding pairs yield nothing, so the list can be shorter than the count byte says.
    if (auto code = trouble_code(pairs[i], pairs[i + 1])) codes.push_back(std::move(*code));
  }
  return codes;
}

}  // namespace zelk::obd
