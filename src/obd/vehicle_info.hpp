#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zelk::obd {

// Mode 09: vehicle information.
inline constexpr std::uint8_t kVehicleInfo = 0x09;
inline constexpr std::uint8_t kVinPid = 0x02;
inline constexpr std::uint8_t kCalibrationIdPid = 0x04;

// The VIN of a whole positive Mode 09 PID 02 reply ("49 02", the item count, then the ASCII
// characters). Leading NUL padding, which some ECUs send, is left out; any other byte outside
// printable ASCII fails the reply.
Result<std::string> parse_vin(std::span<const std::uint8_t> reply);

// The calibration IDs of a whole positive Mode 09 PID 04 reply ("49 04", the count, then
// sixteen bytes per ID, NUL-padded at the end).
Result<std::vector<std::string>> parse_calibration_ids(std::span<const std::uint8_t> reply);

}  // namespace zelk::obd
