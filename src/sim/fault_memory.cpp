/*
 * Answers per-ECU questions about the simulated car's faults from state that is filled once out of
 * the options. The constructor folds the sticky codes into the stored list, so the lookups need no
 * special case for them. The status bytes take their count from the same lookup that lists the
 * codes, so both follow one filter. Clearing is the step that changes this state afterwards, and
 * it rebuilds the stored list from the sticky one. The engine-off helper stands apart and works on
 * a copy of a vehicle state.
 */
#include "sim/fault_memory.hpp"

#include <array>

#include "base/ecu_id.hpp"
#include "obd/trouble_codes.hpp"

namespace zelk::sim {
namespace {

constexpr std::uint8_t kLamp = 0x80;
constexpr std::uint8_t kMaxCount = 0x7F;
// Byte B: bits 0-2 say which continuous monitors run, bit 3 the ignition type.
constexpr std::uint8_t kContinuousSupported = 0x07;
// How long the lamp has been on, when it is.
constexpr std::uint16_t kLampDistanceKm = 42;
constexpr std::uint16_t kLampMinutes = 75;

std::vector<std::uint8_t> word_bytes(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

}  // namespace

FaultMemory::FaultMemory(const FaultOptions& options, const VehicleModel& vehicle)
    : stored_(options.stored),
      pending_(options.pending),
      permanent_(options.permanent),
      sticky_(options.sticky),
      mil_(options.mil),
      monitors_(options.monitors),
      vin_(options.vin),
      distance_mil_km_(options.mil ? kLampDistanceKm : 0),
      minutes_mil_(options.mil ? kLampMinutes : 0) {
  // Appending does not merge duplicates: a code given as both stored and sticky is listed and
  // counted twice until a clear leaves the sticky copy alone.
  stored_.insert(stored_.end(), sticky_.begin(), sticky_.end());
  // The vehicle state is sampled once, here, so the frame does not move with the clock of later
  // requests.
  if (options.freeze) freeze_ = FreezeFrame{kEngineEcu, *options.freeze, vehicle.at(kFreezeAtMs)};
}

// An unknown service gives an empty list, just as an ECU without codes does. Codes keep the order
// of the options.
std::vector<std::array<std::uint8_t, 2>> FaultMemory::codes(int ecu, std::uint8_t service) const {
  const std::vector<SimCode>* list = nullptr;
  if (service == obd::kStoredCodes) list = &stored_;
  if (service == obd::kPendingCodes) list = &pending_;
  if (service == obd::kPermanentCodes) list = &permanent_;
  std::vector<std::array<std::uint8_t, 2>> out;
  if (!list) return out;
  for (const SimCode& code : *list) {
    if (code.ecu == ecu) out.push_back(code.bytes);
  }
  return out;
}

std::array<std::uint8_t, 4> FaultMemory::status(int ecu) const {
  const std::size_t stored = codes(ecu, obd::kStoredCodes).size();
  // Without the cap a large count would run into the lamp bit: 200 is 0xC8, which has bit 7 set.
  const auto count = static_cast<std::uint8_t>(stored > kMaxCount ? kMaxCount : stored);
  // The lamp is reported by the engine ECU alone, even when the stored code belongs to another
  // one. With the lamp on and two stored codes the first byte is 0x80 | 2 = 0x82.
  const bool lamp = mil_ && ecu == kEngineEcu;
  return {static_cast<std::uint8_t>((lamp ? kLamp : 0) | count),
          static_cast<std::uint8_t>(monitors_ >> 16), static_cast<std::uint8_t>(monitors_ >> 8),
          static_cast<std::uint8_t>(monitors_)};
}

// No value means that the ECU does not answer this PID, which differs from a counter at zero.
// Words go high byte first: 1240 km is 04 D8.
std::optional<std::vector<std::uint8_t>> FaultMemory::since_clear(int ecu, std::uint8_t pid) const {
  if (ecu != kEngineEcu) return std::nullopt;
  switch (pid) {
    case 0x21:
      return word_bytes(distance_mil_km_);
    case 0x30:
      return std::vector<std::uint8_t>{warm_ups_};
    case 0x31:
      return word_bytes(distance_km_);
    case 0x4D:
      return word_bytes(minutes_mil_);
    case 0x4E:
      return word_bytes(minutes_);
    default:
      return std::nullopt;
  }
}

void FaultMemory::clear() {
  distance_mil_km_ = 0;
  minutes_mil_ = 0;
  warm_ups_ = 0;
  distance_km_ = 0;
  minutes_ = 0;
  stored_ = sticky_;
  pending_.clear();
  freeze_.reset();
  // A clear can put the lamp out but not light it: it stays on if it was on and a sticky code
  // remains, whichever ECU holds that code.
  mil_ = mil_ && !sticky_.empty();
  const std::uint32_t b = (monitors_ >> 16) & 0xFF;
  const std::uint32_t c = (monitors_ >> 8) & 0xFF;
  // Continuous monitors: "not complete" bits 4-6 follow the supported bits 0-2.
  const std::uint32_t continuous_incomplete = (b & kContinuousSupported) << 4;
  // Byte C is copied into D, so each monitor that is supported there becomes incomplete. The
  // default 0x076500 turns into 0x776565, and a second clear gives the same value.
  monitors_ = ((b | continuous_incomplete) << 16) | (c << 8) | c;
}

VehicleState with_engine_off(VehicleState state) {
  // What only a turning engine or a moving car makes; the manifold holds the air's pressure.
  static constexpr std::array<double VehicleState::*, 12> kStill = {
      &VehicleState::rpm,
      &VehicleState::speed_kmh,
      &VehicleState::load_pct,
      &VehicleState::throttle_pct,
      &VehicleState::pedal_d_pct,
      &VehicleState::pedal_e_pct,
      &VehicleState::maf_gs,
      &VehicleState::fuel_rate_lph,
      &VehicleState::runtime_s,
      &VehicleState::timing_deg,
      &VehicleState::requested_torque_pct,
      &VehicleState::actual_torque_pct};
  // Fields outside the list pass through unchanged.
  for (double VehicleState::*reading : kStill) state.*reading = 0;
  state.map_kpa = state.baro_kpa;
  return state;
}

}  // namespace zelk::sim
