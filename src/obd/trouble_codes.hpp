#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zelk::obd {

// The services that answer with a list of trouble codes.
inline constexpr std::uint8_t kStoredCodes = 0x03;
inline constexpr std::uint8_t kPendingCodes = 0x07;
inline constexpr std::uint8_t kPermanentCodes = 0x0A;
// The service that clears them, with the freeze frames and the monitors' results.
inline constexpr std::uint8_t kClearCodes = 0x04;

// The five-character code of two code bytes: the system letter from the two top bits, then the
// remaining fourteen bits as four hex digits ("P0301"). 0x0000 pads a reply and is no code.
std::optional<std::string> trouble_code(std::uint8_t high, std::uint8_t low);

// The two bytes a code text stands for, or nothing for a text not of the five-character form
// (letter P, C, B or U, a digit 0-3, three upper-case hex digits).
std::optional<std::array<std::uint8_t, 2>> trouble_code_bytes(std::string_view code);

// The codes of one ECU's whole positive reply to `service` (0x40 + service, the count of codes,
// then two bytes per code), padding left out. A reply whose count does not match its bytes, or
// that holds a byte pair no code can be, fails: it is never read in part.
Result<std::vector<std::string>> parse_trouble_codes(std::uint8_t service,
                                                     std::span<const std::uint8_t> reply);

}  // namespace zelk::obd
