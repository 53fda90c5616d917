#pragma once

#include <cstdint>

namespace zelk::obd {

// An ECU answers a request of a service with the service plus 0x40 and its data, or refuses it
// with 7F, the service and a reason.
inline constexpr std::uint8_t kPositiveOffset = 0x40;
inline constexpr std::uint8_t kNegativeResponse = 0x7F;

constexpr std::uint8_t positive_response(std::uint8_t service) {
  return static_cast<std::uint8_t>(service + kPositiveOffset);
}

// The reasons of a refusal this program sends or reads by name.
inline constexpr std::uint8_t kServiceNotSupported = 0x11;
inline constexpr std::uint8_t kSubFunctionNotSupported = 0x12;
inline constexpr std::uint8_t kConditionsNotCorrect = 0x22;
inline constexpr std::uint8_t kRequestOutOfRange = 0x31;

}  // namespace zelk::obd
