#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/fault_options.hpp"
#include "sim/vehicle_model.hpp"

namespace zelk::sim {

// The fault memory of the simulated car's ECUs: the three code lists, the lamp, the readiness
// monitors, the engine's freeze frame and the VIN. Clearing (Mode 04) forgets what a real ECU
// forgets and keeps the permanent codes, which only the ECU itself retires after clean drives.
class FaultMemory {
 public:
  // The readings of the freeze frame are those of the warm engine at this time of the model.
  static constexpr std::int64_t kFreezeAtMs = 120'000;

  FaultMemory(const FaultOptions& options, const VehicleModel& vehicle);

  // The codes one ECU holds for service 03, 07 or 0A, as byte pairs.
  std::vector<std::array<std::uint8_t, 2>> codes(int ecu, std::uint8_t service) const;
  // PID 01's four bytes for one ECU: lamp and stored count, then the monitors.
  std::array<std::uint8_t, 4> status(int ecu) const;
  // The engine's freeze frame: the code that stored it and the state it holds.
  struct FreezeFrame {
    int ecu;
    std::array<std::uint8_t, 2> code;
    VehicleState state;
  };
  const std::optional<FreezeFrame>& freeze_frame() const { return freeze_; }
  const std::optional<std::string>& vin() const { return vin_; }
  // PIDs 21, 30, 31, 4D and 4E of one ECU: the counters since the codes were last cleared; nothing
  // for other PIDs.
  std::optional<std::vector<std::uint8_t>> since_clear(int ecu, std::uint8_t pid) const;

  // Mode 04: stored and pending codes, the freeze frame and the lamp go; every monitor the ECU
  // runs is "not complete" again and the counters since the clear start from nought. A sticky
  // code is stored again at once and keeps the lamp.
  void clear();

 private:
  std::vector<SimCode> stored_;
  std::vector<SimCode> pending_;
  std::vector<SimCode> permanent_;
  std::vector<SimCode> sticky_;
  bool mil_;
  std::uint32_t monitors_;
  std::optional<FreezeFrame> freeze_;
  std::optional<std::string> vin_;
  // Since the last clear: the lamp's distance and minutes, warm-ups, distance and minutes.
  std::uint16_t distance_mil_km_;
  std::uint16_t minutes_mil_;
  std::uint8_t warm_ups_ = 38;
  std::uint16_t distance_km_ = 1240;
  std::uint16_t minutes_ = 2910;
};

// The state of the car with the ignition on and the engine stopped.
VehicleState with_engine_off(VehicleState state);

}  // namespace zelk::sim
