#pragma once

#include <cstdint>
#include <vector>

#include "sim/vehicle_model.hpp"

namespace zelk::sim {

// Whether the vehicle model can answer this PID at all (decoded or raw-only).
bool pid_known(std::uint8_t pid);

// The data bytes after "41 <PID>" that an ECU would send for the vehicle's state.
std::vector<std::uint8_t> encode_pid(std::uint8_t pid, const VehicleState& state);

}  // namespace zelk::sim
