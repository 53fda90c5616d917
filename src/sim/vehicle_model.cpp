/*
 * Computes the car's state for a given time from the seed alone, without stepping a simulation.
 * Constants drawn once per seed are combined with hashed noise, exponential warm-up curves and
 * either a parked idle with blips or a looped drive cycle. Both modes first settle speed, engine
 * speed and demand, and the remaining quantities are then derived from these. Since nothing is
 * remembered between calls, times may be asked for in any order.
 */
#include "sim/vehicle_model.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zelk::sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kWarmC = 90.0;
constexpr double kIdleRpm = 800.0;

// Noise channels, so that each quantity wanders independently.
enum Channel : std::uint64_t {
  // The numbers go into the hash, so renumbering a channel changes what a given seed produces.
  kRpmSlow = 1,
  kRpmFast,
  kBlip,
  kBlipStart,
  kBlipPeak,
  kVoltage,
  kTrim1,
  kTrim2,
  kTiming,
  kLoad,
  kAmbient,
  kBaro,
  kLongTrim1,
  kLongTrim2,
};

// Smooth noise in [-1, 1]: hashed knots every period_s seconds, smoothstep in between.
double smooth_noise(std::uint64_t seed, std::uint64_t channel, double t_s, double period_s) {
  const double x = t_s / period_s;
  const double k = std::floor(x);
  const double f = x - k;
  const double s = f * f * (3 - 2 * f);
  // Neighbouring intervals share the knot between them, and the smoothstep is flat at both ends,
  // so the curve has neither jumps nor kinks.
  const auto i = static_cast<std::int64_t>(k);
  const double a = hash_unit(seed, channel, i) * 2 - 1;
  const double b = hash_unit(seed, channel, i + 1) * 2 - 1;
  return a + (b - a) * s;
}

// Exponential approach: starts at from and covers about 63 % of the way in tau_s. From 12 to 90
// with tau_s 100, the value at 100 s is about 61.3.
double approach(double from, double to, double t_s, double tau_s) {
  return to - (to - from) * std::exp(-t_s / tau_s);
}

// A throttle blip while parked: 0 most of the time, up to 1 at the top of a blip.
// Every 25 s window holds at most one blip of about 2 s.
double blip_envelope(std::uint64_t seed, double t_s) {
  constexpr double kWindow = 25.0;
  const auto window = static_cast<std::int64_t>(std::floor(t_s / kWindow));
  // About 45 % of the windows get a blip.
  if (hash_unit(seed, kBlip, window) >= 0.45) return 0;
  // The start lies 3 to 21 s into the window and the blip lasts 2.2 s, so it ends by 23.2 s.
  // Looking at the current window alone is therefore enough.
  const double start = window * kWindow + 3.0 + hash_unit(seed, kBlipStart, window) * 18.0;
  const double tau = t_s - start;
  double level = 0;
  if (tau < 0 || tau > 2.2) {
    level = 0;
  } else if (tau < 0.4) {
    level = tau / 0.4;
  } else if (tau < 0.7) {
    level = 1;
  } else {
    level = 1 - (tau - 0.7) / 1.5;
  }
  return level * (0.55 + 0.45 * hash_unit(seed, kBlipPeak, window));
}

// The drive cycle: target speed over a 120 s loop, piecewise linear.
struct CyclePoint {
  double t_s;
  double speed_kmh;
};
// Times must ascend strictly, as the interpolation divides by their differences. The first and
// last speeds are equal so that the loop joins without a jump.
constexpr std::array<CyclePoint, 8> kCycle = {
    {{0, 0}, {8, 0}, {22, 50}, {50, 50}, {62, 90}, {88, 90}, {104, 0}, {120, 0}}};
constexpr double kCycleLength = 120.0;

// At tau 15, halfway between 8 and 22 s, this gives 25 km/h. Beyond the last point it returns 0,
// which the look-ahead in at() relies on near the end of a loop.
double cycle_speed(double tau) {
  for (std::size_t i = 1; i < kCycle.size(); ++i) {
    if (tau <= kCycle[i].t_s) {
      const auto& a = kCycle[i - 1];
      const auto& b = kCycle[i];
      return a.speed_kmh + (b.speed_kmh - a.speed_kmh) * (tau - a.t_s) / (b.t_s - a.t_s);
    }
  }
  return 0;
}

// Distance covered within one loop up to tau, in km (trapezoids of the piecewise-linear speed).
double cycle_distance_km(double tau) {
  double km = 0;
  for (std::size_t i = 1; i < kCycle.size(); ++i) {
    const auto& a = kCycle[i - 1];
    const auto& b = kCycle[i];
    const double end = std::min(tau, b.t_s);
    if (end <= a.t_s) break;
    // Speed is linear within a segment, so the mean of its two ends is exact; 3600 turns km/h
    // times seconds into km. Up to tau 50 the sum is 0.097 + 0.389, about 0.486 km.
    km += (a.speed_kmh + cycle_speed(end)) / 2 * (end - a.t_s) / 3600.0;
  }
  return km;
}

struct GearStep {
  double up_to_kmh;
  double rpm_per_kmh;
  double ratio;
};
// Ordered by ascending upper speed, which still belongs to its gear. The last limit lies far above
// any cycle speed, so the gear search in at() always stops inside the table.
constexpr std::array<GearStep, 6> kGears = {{{15, 110, 4.71},
                                             {30, 65, 3.14},
                                             {45, 45, 2.11},
                                             {60, 34, 1.67},
                                             {80, 28, 1.29},
                                             {1000, 23, 1.0}}};

}  // namespace

std::uint64_t mix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

double hash_unit(std::uint64_t seed, std::uint64_t channel, std::int64_t index) {
  // The channel is mixed before it meets the seed; a plain XOR would make seed 1 with channel 2
  // equal seed 2 with channel 1.
  const std::uint64_t h = mix64(mix64(seed ^ mix64(channel)) ^ static_cast<std::uint64_t>(index));
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
  // stays below 1.
  return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

// Fixed for the whole run: ambient 12 to 24 °C and pressure 98 to 102 kPa, both whole numbers, and
// long-term trims between -3 and 3 %.
VehicleModel::VehicleModel(std::uint64_t seed, bool drive)
    : seed_(seed),
      drive_(drive),
      ambient_c_(std::round(12.0 + hash_unit(seed, kAmbient, 0) * 12.0)),
      baro_kpa_(std::round(98.0 + hash_unit(seed, kBaro, 0) * 4.0)),
      long_trim_1_(-3.0 + hash_unit(seed, kLongTrim1, 0) * 6.0),
      long_trim_2_(-3.0 + hash_unit(seed, kLongTrim2, 0) * 6.0) {}

VehicleState VehicleModel::at(std::int64_t t_ms) const {
  // Times before the start count as 0.
  const double t = std::max<std::int64_t>(t_ms, 0) / 1000.0;
  VehicleState s;
  s.ambient_c = ambient_c_;
  s.baro_kpa = baro_kpa_;

  // Demand: how hard the engine is pushed, 0 at idle, 1 at full throttle.
  double demand = 0;
  const double idle_rpm = kIdleRpm + 20 * smooth_noise(seed_, kRpmSlow, t, 0.7) +
                          8 * smooth_noise(seed_, kRpmFast, t, 0.23);
  if (drive_) {
    const double tau = std::fmod(t, kCycleLength);
    const double loops = std::floor(t / kCycleLength);
    s.speed_kmh = cycle_speed(tau);
    // Speed change across one second centred on tau, so in km/h per second. In the first climb it
    // is 50 / 14, about 3.57, which gives a demand of about 0.78.
    const double accel = cycle_speed(tau + 0.5) - cycle_speed(std::max(0.0, tau - 0.5));
    if (s.speed_kmh > 0.5) {
      std::size_t g = 0;
      while (s.speed_kmh > kGears[g].up_to_kmh) ++g;
      s.gear = static_cast<int>(g) + 1;
      s.gear_ratio = kGears[g].ratio;
      // At low speed the gear would call for less than idle: 5 km/h needs only 550 rpm, so idle
      // speed applies.
      s.rpm = std::max(idle_rpm, s.speed_kmh * kGears[g].rpm_per_kmh);
      demand = accel > 0.2 ? 0.35 + accel * 0.12 : (accel < -0.2 ? 0.0 : 0.18);
    } else {
      s.rpm = idle_rpm;
    }
    // Whole loops, about 1.57 km each, plus the part of the current one, so the odometer never
    // runs backwards.
    s.odometer_km = 48213.4 + loops * cycle_distance_km(kCycleLength) + cycle_distance_km(tau);
  } else {
    demand = blip_envelope(seed_, t) * 0.55;
    // Dividing by 0.55 recovers the blip level. The fixed index 7 gives one full-blip rise per
    // seed, between 1200 and 2100 rpm.
    s.rpm = idle_rpm + demand / 0.55 * (1200 + 900 * hash_unit(seed_, kBlipPeak, 7));
    s.odometer_km = 48213.4;
  }
  demand = std::clamp(demand, 0.0, 1.0);

  s.coolant_c = approach(ambient_c_, kWarmC, t, 100);
  s.oil_c = approach(ambient_c_, kWarmC, t, 160);
  s.intake_c = ambient_c_ + 6 + 8 * (1 - std::exp(-t / 200)) - s.speed_kmh / 30;
  s.catalyst_c = approach(ambient_c_, 400, t, 60) + demand * 200;
  s.exhaust_gas_c = approach(ambient_c_, 340, t, 45) + demand * 300;

  s.throttle_pct = 13.7 + demand * 70 + 0.3 * smooth_noise(seed_, kLoad, t, 1.3);
  s.pedal_d_pct = 14.5 + demand * 75;
  s.pedal_e_pct = s.pedal_d_pct / 2;
  // Load and manifold pressure use the same channel and period, so their ripples move together.
  s.load_pct = 21 + demand * 65 + (s.rpm - kIdleRpm) / 200 + smooth_noise(seed_, kLoad, t, 0.9);
  s.map_kpa = std::min(baro_kpa_, 31 + demand * 60 + smooth_noise(seed_, kLoad, t, 0.9));
  // Needs rpm and map_kpa set above; 800 rpm at 31 kPa gives 2.48 g/s, and the fuel rate below
  // then comes to about 0.82 L/h.
  s.maf_gs = s.rpm * s.map_kpa / 10000;
  s.timing_deg =
      9 + 8 * (s.rpm - kIdleRpm) / 1200 - demand * 6 + 1.5 * smooth_noise(seed_, kTiming, t, 0.5);
  s.fuel_rate_lph = s.maf_gs * 3600 / (14.7 * 745);
  s.rail_pressure_kpa = 4000 + demand * 9000 + s.rpm * 1.5;
  s.lambda = 1 - 0.03 * std::exp(-t / 40) + 0.004 * smooth_noise(seed_, kTrim1, t, 0.6);
  s.requested_torque_pct = 8 + demand * 70;
  s.actual_torque_pct = s.requested_torque_pct - 1;

  s.short_trim_1_pct = 3.5 * smooth_noise(seed_, kTrim1, t, 0.8);
  s.short_trim_2_pct = 3.5 * smooth_noise(seed_, kTrim2, t, 0.8);
  s.long_trim_1_pct = long_trim_1_;
  s.long_trim_2_pct = long_trim_2_;
  // Swings between 0.05 and 0.85 V, 1.1 times a second.
  s.o2_upstream_v = 0.45 + 0.4 * std::sin(2 * kPi * 1.1 * t);
  s.o2_downstream_v = 0.65 + 0.02 * smooth_noise(seed_, kTrim2, t, 3);

  s.voltage_v = 14.1 + 0.04 * smooth_noise(seed_, kVoltage, t, 2.0);
  s.fuel_level_pct = 62 - t * (drive_ ? 0.004 : 0.0005);
  s.runtime_s = t;
  s.dpf_delta_kpa = 0.4 + demand * 3;
  return s;
}

}  // namespace zelk::sim
