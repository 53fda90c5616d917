#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zelk::obd {

// Mode 09: vehicle information.
inline constexpr std::uint8_t kVehicleInfo = 0x09;
inline constexpr std::uint8_t kVinPid = 0x02;
inline constexpr std::uint8_t kCalibrationIdPid = 0x04;
inline constexpr std::uint8_t kCalibrationNumberPid = 0x06;
inline constexpr std::uint8_t kEcuNamePid = 0x0A;

// What one ECU told of the vehicle, each part where it answered.
struct VehicleInfo {
  // Each member starts empty, so a designated initialiser may name only the ones it sets.
  std::optional<std::string> vin{};
  std::optional<std::vector<std::string>> calibration_ids{};
  // Calibration verification numbers, four bytes each as eight hex digits.
  std::optional<std::vector<std::string>> calibration_numbers{};
  std::optional<std::string> ecu_name{};

  bool empty() const { return !vin && !calibration_ids && !calibration_numbers && !ecu_name; }
};

// The VIN of a whole positive Mode 09 PID 02 reply ("49 02", the item count, then the ASCII
// characters). Leading NUL padding, which some ECUs send, is left out; any other byte outside
// printable ASCII fails the reply.
Result<std::string> parse_vin(std::span<const std::uint8_t> reply);

// The calibration IDs of a whole positive Mode 09 PID 04 reply ("49 04", the count, then
// sixteen bytes per ID, NUL-padded at the end).
Result<std::vector<std::string>> parse_calibration_ids(std::span<const std::uint8_t> reply);

// The calibration verification numbers of a whole PID 06 reply ("49 06", the count, four bytes
// each).
Result<std::vector<std::string>> parse_calibration_numbers(std::span<const std::uint8_t> reply);

// The ECU's name of a whole PID 0A reply ("49 0A 01", then twenty bytes: the short name, a dash
// and the full name, each NUL-padded), the padding left out: "ECM-EngineControl".
Result<std::string> parse_ecu_name(std::span<const std::uint8_t> reply);

// Files one positive Mode 09 reply into `info` by its PID; false when it could not be read. A
// PID this program does not read is passed over.
bool take_vehicle_info(std::span<const std::uint8_t> reply, VehicleInfo& info);

}  // namespace zelk::obd
