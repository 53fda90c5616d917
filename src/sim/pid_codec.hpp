#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "sim/vehicle_model.hpp"

namespace zelk::sim {

// What a decoded reading of one Mode 01 PID is called and how far its decoder reaches.
struct PidDecoder {
  std::uint8_t pid;
  std::string_view key;
  std::string_view name;
  std::string_view unit;
  double min;
  double max;
};

// The decoder for a PID, or nothing for PIDs this firmware only passes on raw.
std::optional<PidDecoder> decoder_for(std::uint8_t pid);

// Whether the vehicle model can answer this PID at all (decoded or raw-only).
bool pid_known(std::uint8_t pid);

// The data bytes after "41 <PID>" that an ECU would send for the vehicle's state.
std::vector<std::uint8_t> encode_pid(std::uint8_t pid, const VehicleState& state);

// The standard Mode 01 formula applied to the data bytes; nothing for raw-only PIDs or short data.
std::optional<double> decode_pid(std::uint8_t pid, std::span<const std::uint8_t> data);

}  // namespace zelk::sim
