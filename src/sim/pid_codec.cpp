/*
 * Turns a VehicleState into the data bytes of a PID reply by applying the reverse of the scaling a
 * reader uses. encode_pid looks for the PID in the kEncoders table first and falls back to the
 * switch in encode_packed for replies of mixed fields. pid_known takes the same two steps, so both
 * agree on which PIDs exist. The small helpers at the top round and clamp, so a model value
 * outside a field's range sticks at its end instead of wrapping. Nothing is kept between calls, so
 * they can come in any order.
 */
#include "sim/pid_codec.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace zelk::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The clamp has to come before the cast, which keeps only the low eight bits: 300 gives 255 here
// but would wrap to 44. Negative values give 0.
std::uint8_t byte_of(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Two bytes, high byte first, clamped like byte_of. 850 rpm reaches this as 3400, which is 0x0D48,
// and goes out as 0x0D 0x48.
Bytes word_of(double value) {
  const long v = std::clamp(std::lround(value), 0L, 65535L);
  return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)};
}

// 100 % fills the byte; 50 % is 127.5, which rounds away from zero to 128.
Bytes percent(double pct) { return {byte_of(pct * 255 / 100)}; }
// The offset lets one unsigned byte cover -40 to 215 °C: 90 °C is sent as 130.
Bytes temperature(double c) { return {byte_of(c + 40)}; }
// No correction sits at 128 and -100 % at 0. 5 % gives 134.4, sent as 134; the top sticks at 255,
// just under +100 %.
Bytes trim(double pct) { return {byte_of(pct * 128 / 100 + 128)}; }
// Covers -125 % to 130 %, so negative torque can be sent too.
Bytes torque(double pct) { return {byte_of(pct + 125)}; }

// Coolant temperature from which PID 0x03 reports closed loop; exactly 60 already counts.
constexpr double kClosedLoopC = 60;
// The purge figure of PID 0x2E follows the load: 50 % load gives 20 %, sent as 51.
constexpr double kPurgePerLoad = 0.4;
// Bank 1 sensors 1 and 2: before and after the catalyst.
constexpr std::uint8_t kOxygenSensorsPresent = 0x03;
constexpr std::uint8_t kObdStandard = 0x01;  // OBD-II as California defines it
constexpr std::uint8_t kPetrol = 0x01;
constexpr std::uint8_t kWarmUpsSinceClear = 38;
constexpr double kDistanceSinceClearKm = 1240;
// Starting value for PID 0x4E, to which the whole minutes of the current run are added.
constexpr double kMinutesSinceClear = 2910;

// The vehicle state as the data bytes of each PID the simulated ECUs answer.
struct EncodeRow {
  std::uint8_t pid;
  // A plain function pointer, so a row's lambda must capture nothing and take all it needs from
  // the state.
  Bytes (*encode)(const VehicleState&);
};

// The size must match the number of rows: a larger one leaves a zeroed row for PID 0x00 whose null
// pointer encode_pid would call. Row order does not matter.
const std::array<EncodeRow, 43> kEncoders = {{
    {0x01,
     [](const VehicleState&) {
       return Bytes{0x00, 0x07, 0x65, 0x00};
     }},
    // Closed loop once the engine is warm, open loop before; no second fuel system.
    {0x03,
     [](const VehicleState& s) {
       return Bytes{static_cast<std::uint8_t>(s.coolant_c >= kClosedLoopC ? 0x02 : 0x01), 0x00};
     }},
    {0x04, [](const VehicleState& s) { return percent(s.load_pct); }},
    {0x05, [](const VehicleState& s) { return temperature(s.coolant_c); }},
    {0x06, [](const VehicleState& s) { return trim(s.short_trim_1_pct); }},
    {0x07, [](const VehicleState& s) { return trim(s.long_trim_1_pct); }},
    {0x08, [](const VehicleState& s) { return trim(s.short_trim_2_pct); }},
    {0x09, [](const VehicleState& s) { return trim(s.long_trim_2_pct); }},
    {0x0A, [](const VehicleState& s) { return Bytes{byte_of(s.rail_pressure_kpa / 30)}; }},
    {0x0B, [](const VehicleState& s) { return Bytes{byte_of(s.map_kpa)}; }},
    {0x0C, [](const VehicleState& s) { return word_of(s.rpm * 4); }},
    {0x0D, [](const VehicleState& s) { return Bytes{byte_of(s.speed_kmh)}; }},
    {0x0E, [](const VehicleState& s) { return Bytes{byte_of((s.timing_deg + 64) * 2)}; }},
    {0x0F, [](const VehicleState& s) { return temperature(s.intake_c); }},
    {0x10, [](const VehicleState& s) { return word_of(s.maf_gs * 100); }},
    {0x11, [](const VehicleState& s) { return percent(s.throttle_pct); }},
    {0x13, [](const VehicleState&) { return Bytes{kOxygenSensorsPresent}; }},
    {0x14,
     [](const VehicleState& s) {
       // Steps of 0.005 V: 0.45 V is sent as 90 and the byte is full at 1.275 V.
       return Bytes{byte_of(s.o2_upstream_v / 0.005), trim(s.short_trim_1_pct)[0]};
     }},
    // After the catalyst: no trim.
    {0x15,
     [](const VehicleState& s) {
       return Bytes{byte_of(s.o2_downstream_v / 0.005), 0xFF};
     }},
    {0x1C, [](const VehicleState&) { return Bytes{kObdStandard}; }},
    {0x1F, [](const VehicleState& s) { return word_of(std::floor(s.runtime_s)); }},
    // The counters since the codes were cleared, as an interface without a fault memory sees them;
    // the ELM327 path answers them from the fault memory instead.
    {0x21, [](const VehicleState&) { return word_of(0); }},
    {0x23, [](const VehicleState& s) { return word_of(s.rail_pressure_kpa / 10); }},
    {0x2E, [](const VehicleState& s) { return percent(s.load_pct * kPurgePerLoad); }},
    {0x2F, [](const VehicleState& s) { return percent(s.fuel_level_pct); }},
    {0x30, [](const VehicleState&) { return Bytes{kWarmUpsSinceClear}; }},
    {0x31, [](const VehicleState&) { return word_of(kDistanceSinceClearKm); }},
    {0x33, [](const VehicleState& s) { return Bytes{byte_of(s.baro_kpa)}; }},
    {0x3C, [](const VehicleState& s) { return word_of((s.catalyst_c + 40) * 10); }},
    {0x42, [](const VehicleState& s) { return word_of(s.voltage_v * 1000); }},
    {0x43, [](const VehicleState& s) { return word_of(s.load_pct * 255 / 100); }},
    {0x44, [](const VehicleState& s) { return word_of(s.lambda * 32768); }},
    {0x46, [](const VehicleState& s) { return temperature(s.ambient_c); }},
    {0x49, [](const VehicleState& s) { return percent(s.pedal_d_pct); }},
    {0x4A, [](const VehicleState& s) { return percent(s.pedal_e_pct); }},
    {0x4D, [](const VehicleState&) { return word_of(0); }},
    {0x4E,
     [](const VehicleState& s) {
       // The floor counts finished minutes only: after 90 s this is 2911, where rounding 1.5 would
       // give 2912.
       return word_of(kMinutesSinceClear + std::floor(s.runtime_s / 60));
     }},
    {0x51, [](const VehicleState&) { return Bytes{kPetrol}; }},
    {0x5A, [](const VehicleState& s) { return percent((s.pedal_d_pct - 14.5) / 0.75); }},
    {0x5C, [](const VehicleState& s) { return temperature(s.oil_c); }},
    {0x5E, [](const VehicleState& s) { return word_of(s.fuel_rate_lph * 20); }},
    {0x61, [](const VehicleState& s) { return torque(s.requested_torque_pct); }},
    {0x62, [](const VehicleState& s) { return torque(s.actual_torque_pct); }},
}};

// Null means the table lacks the PID, and the caller then tries encode_packed.
const EncodeRow* row_for(std::uint8_t pid) {
  const auto it = std::find_if(kEncoders.begin(), kEncoders.end(),
                               [pid](const EncodeRow& r) { return r.pid == pid; });
  return it == kEncoders.end() ? nullptr : &*it;
}

// PIDs of several figures or of wider words, built up byte by byte.
std::optional<Bytes> encode_packed(std::uint8_t pid, const VehicleState& s) {
  switch (pid) {
    case 0x78: {  // exhaust gas temperature bank 1: sensor 1 only
      Bytes b{0x01};
      // 400 °C becomes 4400, sent as 0x11 0x30.
      const Bytes t = word_of((s.exhaust_gas_c + 40) * 10);
      b.insert(b.end(), t.begin(), t.end());
      // The absent sensors' fields still go out as zeros, which keeps the reply at nine bytes.
      b.insert(b.end(), 6, 0x00);
      return b;
    }
    case 0x7A: {  // particulate filter bank 1: delta pressure only, 0.01 kPa
      Bytes b{0x01};
      // 1.5 kPa becomes 150, sent as 0x00 0x96; a negative pressure is sent as 0.
      const Bytes p = word_of(s.dpf_delta_kpa * 100);
      b.insert(b.end(), p.begin(), p.end());
      b.insert(b.end(), 4, 0x00);
      return b;
    }
    case 0xA4: {  // transmission actual gear and ratio
      const Bytes ratio = word_of(s.gear_ratio * 1000);
      // The gear sits in the upper four bits, so third gear is 0x30. A ratio of 3.5 follows as
      // 3500, or 0x0D 0xAC.
      return Bytes{0x02, static_cast<std::uint8_t>(s.gear << 4), ratio[0], ratio[1]};
    }
    case 0xA6: {  // odometer, 0.1 km
      // Needs four bytes, since word_of would stop at 6553.5 km. 123456.7 km becomes 1234567 and
      // goes out as 0x00 0x12 0xD6 0x87.
      const auto v = static_cast<std::uint32_t>(std::lround(s.odometer_km * 10));
      return Bytes{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                   static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    }
    default:
      // Nothing, rather than empty bytes, is what tells pid_known that the PID is unknown.
      return std::nullopt;
  }
}

}  // namespace

// A default state is enough here, because whether a PID is found depends on its number alone; the
// encoded bytes are thrown away.
bool pid_known(std::uint8_t pid) {
  return row_for(pid) != nullptr || encode_packed(pid, VehicleState{}).has_value();
}

// An empty result means the PID is unknown, since each known one yields at least one byte.
std::vector<std::uint8_t> encode_pid(std::uint8_t pid, const VehicleState& state) {
  if (const EncodeRow* row = row_for(pid)) return row->encode(state);
  return encode_packed(pid, state).value_or(Bytes{});
}

}  // namespace zelk::sim
