#pragma once

#include <cstdint>

namespace zelk::sim {

// Physical state of the simulated car at one instant, in engineering units.
struct VehicleState {
  double rpm = 0;
  double speed_kmh = 0;
  double coolant_c = 0;
  double intake_c = 0;
  double oil_c = 0;
  double ambient_c = 0;
  double catalyst_c = 0;
  double exhaust_gas_c = 0;
  double load_pct = 0;
  double throttle_pct = 0;
  double pedal_d_pct = 0;
  double pedal_e_pct = 0;
  double map_kpa = 0;
  double baro_kpa = 0;
  double maf_gs = 0;
  double fuel_level_pct = 0;
  double voltage_v = 0;
  double timing_deg = 0;
  double short_trim_1_pct = 0;
  double long_trim_1_pct = 0;
  double short_trim_2_pct = 0;
  double long_trim_2_pct = 0;
  double rail_pressure_kpa = 0;
  double fuel_rate_lph = 0;
  double runtime_s = 0;
  double lambda = 1;
  double requested_torque_pct = 0;
  double actual_torque_pct = 0;
  double o2_upstream_v = 0;
  double o2_downstream_v = 0;
  double dpf_delta_kpa = 0;
  int gear = 0;
  double gear_ratio = 0;
  double odometer_km = 0;
};

// A small engine model: idling parked (about 800 rpm with small fluctuation and occasional throttle
// blips) or a repeating drive cycle, warming from ambient towards 90 °C. The state is a pure
// function of the seed and the time since the engine started, so a replay is exact.
class VehicleModel {
 public:
  VehicleModel(std::uint64_t seed, bool drive);
  VehicleState at(std::int64_t t_ms) const;

 private:
  std::uint64_t seed_;
  bool drive_;
  double ambient_c_;
  double baro_kpa_;
  double long_trim_1_;
  double long_trim_2_;
};

// Deterministic noise helpers shared by the model and the firmware.
std::uint64_t mix64(std::uint64_t x);
// Uniform in [0, 1) for (seed, channel, index).
double hash_unit(std::uint64_t seed, std::uint64_t channel, std::int64_t index);

}  // namespace zelk::sim
