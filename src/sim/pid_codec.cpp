/*
 * Converts between a vehicle's state and the data bytes of OBD-II Mode 01 replies. A constant
 * table pairs each decodable PID with its description, length, encoder and decoder, and a switch
 * covers the PIDs that can only be encoded. Encoding tries the table first and then the switch,
 * while decoding uses the table alone. Values are rounded and limited to the range of their bytes,
 * so a round trip returns the nearest step rather than the exact input. Nothing here keeps mutable
 * state.
 */
#include "sim/pid_codec.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zelk::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Data = std::span<const std::uint8_t>;

// Rounds before limiting, with halves going away from zero: 127.5 becomes 128, 300 becomes 255 and
// -3 becomes 0. Without the limit the cast would wrap, turning 300 into 44.
std::uint8_t byte_of(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// High byte first, limited to 0..65535. An engine speed of 3000 rpm arrives as 12000 and leaves as
// 0x2E 0xE0.
Bytes word_of(double value) {
  const long v = std::clamp(std::lround(value), 0L, 65535L);
  return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)};
}

// Inverse of word_of: 0x2E 0xE0 gives 256 * 46 + 224 = 12000. It indexes two bytes unchecked,
// relying on the length check in decode_pid.
double word(Data d) { return 256.0 * d[0] + d[1]; }

// One step is about 0.39 %, so 50 % encodes as 128 and decodes as about 50.2 %.
Bytes percent(double pct) { return {byte_of(pct * 255 / 100)}; }
double percent_of(Data d) { return d[0] * 100.0 / 255; }
// The offset of 40 keeps temperatures down to -40 °C unsigned: 90 °C is sent as 130.
Bytes temperature(double c) { return {byte_of(c + 40)}; }
double temperature_of(Data d) { return d[0] - 40.0; }
// Zero trim sits at 128. -100 % maps to 0, but +100 % would need 256 and is held at 255, which
// decodes as 99.22 %.
Bytes trim(double pct) { return {byte_of(pct * 128 / 100 + 128)}; }
double trim_of(Data d) { return (d[0] - 128) * 100.0 / 128; }
Bytes torque(double pct) { return {byte_of(pct + 125)}; }
double torque_of(Data d) { return d[0] - 125.0; }

// The encoder and decoder are plain function pointers, so a lambda in the table must not capture.
// `bytes` is the least data the decoder accepts and matches what the encoder produces; keep the
// two in step.
struct PidRow {
  PidDecoder decoder;
  std::size_t bytes;
  Bytes (*encode)(const VehicleState&);
  double (*decode)(Data);
};

// The decoded PIDs, with the standard formulas. Names and units are what the dashboard shows.
const std::array<PidRow, 30> kRows = {{
    {{0x01, "dtc_count", "Stored fault count", "codes", 0, 127},
     4,
     [](const VehicleState&) {
       // The state is ignored: the first byte is 0, so the decoder below always gets a count of 0
       // from this reply.
       return Bytes{0x00, 0x07, 0x65, 0x00};
     },
     [](Data d) { return static_cast<double>(d[0] & 0x7F); }},
    {{0x04, "load", "Engine load", "%", 0, 100},
     1,
     [](const VehicleState& s) { return percent(s.load_pct); },
     percent_of},
    {{0x05, "coolant", "Coolant temperature", "°C", -40, 215},
     1,
     [](const VehicleState& s) { return temperature(s.coolant_c); },
     temperature_of},
    {{0x06, "short_trim_1", "Short fuel trim · bank 1", "%", -100, 99.22},
     1,
     [](const VehicleState& s) { return trim(s.short_trim_1_pct); },
     trim_of},
    {{0x07, "long_trim_1", "Long fuel trim · bank 1", "%", -100, 99.22},
     1,
     [](const VehicleState& s) { return trim(s.long_trim_1_pct); },
     trim_of},
    {{0x08, "short_trim_2", "Short fuel trim · bank 2", "%", -100, 99.22},
     1,
     [](const VehicleState& s) { return trim(s.short_trim_2_pct); },
     trim_of},
    {{0x09, "long_trim_2", "Long fuel trim · bank 2", "%", -100, 99.22},
     1,
     [](const VehicleState& s) { return trim(s.long_trim_2_pct); },
     trim_of},
    {{0x0A, "fuel_pressure", "Fuel pressure", "kPa", 0, 765},
     1,
     [](const VehicleState& s) { return Bytes{byte_of(s.rail_pressure_kpa / 30)}; },
     [](Data d) { return 3.0 * d[0]; }},
    {{0x0B, "map", "Manifold pressure", "kPa", 0, 255},
     1,
     [](const VehicleState& s) { return Bytes{byte_of(s.map_kpa)}; },
     [](Data d) { return static_cast<double>(d[0]); }},
    {{0x0C, "rpm", "Engine speed", "rpm", 0, 16383.75},
     2,
     [](const VehicleState& s) { return word_of(s.rpm * 4); },
     [](Data d) { return word(d) / 4; }},
    {{0x0D, "speed", "Vehicle speed", "km/h", 0, 255},
     1,
     [](const VehicleState& s) { return Bytes{byte_of(s.speed_kmh)}; },
     [](Data d) { return static_cast<double>(d[0]); }},
    {{0x0E, "timing", "Timing advance", "°", -64, 63.5},
     1,
     [](const VehicleState& s) { return Bytes{byte_of((s.timing_deg + 64) * 2)}; },
     [](Data d) { return d[0] / 2.0 - 64; }},
    {{0x0F, "intake", "Intake air temperature", "°C", -40, 215},
     1,
     [](const VehicleState& s) { return temperature(s.intake_c); },
     temperature_of},
    {{0x10, "maf", "Mass air flow", "g/s", 0, 655.35},
     2,
     [](const VehicleState& s) { return word_of(s.maf_gs * 100); },
     [](Data d) { return word(d) / 100; }},
    {{0x11, "throttle", "Throttle position", "%", 0, 100},
     1,
     [](const VehicleState& s) { return percent(s.throttle_pct); },
     percent_of},
    {{0x1F, "runtime", "Run time since engine start", "s", 0, 65535},
     2,
     [](const VehicleState& s) { return word_of(std::floor(s.runtime_s)); },
     word},
    {{0x23, "rail_pressure", "Fuel rail pressure", "kPa", 0, 655350},
     2,
     [](const VehicleState& s) { return word_of(s.rail_pressure_kpa / 10); },
     [](Data d) { return 10 * word(d); }},
    {{0x2F, "fuel", "Fuel level", "%", 0, 100},
     1,
     [](const VehicleState& s) { return percent(s.fuel_level_pct); },
     percent_of},
    {{0x33, "baro", "Barometric pressure", "kPa", 0, 255},
     1,
     [](const VehicleState& s) { return Bytes{byte_of(s.baro_kpa)}; },
     [](Data d) { return static_cast<double>(d[0]); }},
    {{0x3C, "catalyst_temp", "Catalyst temperature", "°C", -40, 6513.5},
     2,
     [](const VehicleState& s) { return word_of((s.catalyst_c + 40) * 10); },
     [](Data d) { return word(d) / 10 - 40; }},
    {{0x42, "voltage", "ECU voltage", "V", 0, 65.535},
     2,
     [](const VehicleState& s) { return word_of(s.voltage_v * 1000); },
     [](Data d) { return word(d) / 1000; }},
    {{0x44, "equivalence", "Commanded equivalence ratio", "λ", 0, 2},
     2,
     [](const VehicleState& s) { return word_of(s.lambda * 32768); },
     [](Data d) { return 2 * word(d) / 65536; }},
    {{0x46, "ambient", "Ambient temperature", "°C", -40, 215},
     1,
     [](const VehicleState& s) { return temperature(s.ambient_c); },
     temperature_of},
    {{0x49, "pedal_d", "Accelerator pedal position D", "%", 0, 100},
     1,
     [](const VehicleState& s) { return percent(s.pedal_d_pct); },
     percent_of},
    {{0x4A, "pedal_e", "Accelerator pedal position E", "%", 0, 100},
     1,
     [](const VehicleState& s) { return percent(s.pedal_e_pct); },
     percent_of},
    {{0x5A, "relative_pedal", "Relative accelerator pedal position", "%", 0, 100},
     1,
     [](const VehicleState& s) { return percent((s.pedal_d_pct - 14.5) / 0.75); },
     percent_of},
    {{0x5C, "oil", "Oil temperature", "°C", -40, 210},
     1,
     [](const VehicleState& s) { return temperature(s.oil_c); },
     temperature_of},
    {{0x5E, "fuel_rate", "Fuel rate", "L/h", 0, 3276.75},
     2,
     [](const VehicleState& s) { return word_of(s.fuel_rate_lph * 20); },
     [](Data d) { return word(d) / 20; }},
    {{0x61, "requested_torque", "Driver's demand engine torque", "%", -125, 130},
     1,
     [](const VehicleState& s) { return torque(s.requested_torque_pct); },
     torque_of},
    {{0x62, "actual_torque", "Actual engine torque", "%", -125, 130},
     1,
     [](const VehicleState& s) { return torque(s.actual_torque_pct); },
     torque_of},
}};

// Null when the PID has no row. The pointer refers to the constant table, so it stays valid after
// the call.
const PidRow* row_for(std::uint8_t pid) {
  const auto it = std::find_if(kRows.begin(), kRows.end(),
                               [pid](const PidRow& r) { return r.decoder.pid == pid; });
  return it == kRows.end() ? nullptr : &*it;
}

// Raw-only PIDs: the bytes a real ECU sends, with no decoder in this firmware.
std::optional<Bytes> encode_raw_only(std::uint8_t pid, const VehicleState& s) {
  switch (pid) {
    case 0x14:  // oxygen sensor bank 1 sensor 1: voltage / 0.005, short trim
      // One count is 5 mV, so 0.45 V becomes 90 and anything above 1.275 V stays at 255.
      return Bytes{byte_of(s.o2_upstream_v / 0.005), trim(s.short_trim_1_pct)[0]};
    case 0x15:  // bank 1 sensor 2 (after the catalyst): no trim
      return Bytes{byte_of(s.o2_downstream_v / 0.005), 0xFF};
    case 0x78: {  // exhaust gas temperature bank 1: sensor 1 only
      // Braces make a vector holding the single value 1; parentheses would ask for one zero byte.
      Bytes b{0x01};
      // Tenths of a degree above -40 °C: 400 °C becomes 4400, sent as 0x11 0x30.
      const Bytes t = word_of((s.exhaust_gas_c + 40) * 10);
      b.insert(b.end(), t.begin(), t.end());
      // Fills the reply to its fixed nine bytes: one flag byte, two for the reading, six zeros.
      b.insert(b.end(), 6, 0x00);
      return b;
    }
    case 0x7A: {  // particulate filter bank 1: delta pressure only, 0.01 kPa
      Bytes b{0x01};
      const Bytes p = word_of(s.dpf_delta_kpa * 100);
      b.insert(b.end(), p.begin(), p.end());
      // Zeros bring this reply to seven bytes.
      b.insert(b.end(), 4, 0x00);
      return b;
    }
    case 0xA4: {  // transmission actual gear and ratio
      const Bytes ratio = word_of(s.gear_ratio * 1000);
      // The gear goes into the upper four bits, so gear 3 becomes 0x30; values above 15 would lose
      // their high bits in the cast.
      return Bytes{0x02, static_cast<std::uint8_t>(s.gear << 4), ratio[0], ratio[1]};
    }
    case 0xA6: {  // odometer, 0.1 km
      // Four bytes, high byte first, and no limiting as in word_of: 12345.6 km becomes 123456,
      // sent as 00 01 E2 40.
      const auto v = static_cast<std::uint32_t>(std::lround(s.odometer_km * 10));
      return Bytes{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                   static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    }
    default:
      // Nothing, rather than an empty vector, is what lets pid_known tell an unsupported PID.
      return std::nullopt;
  }
}

}  // namespace

std::optional<PidDecoder> decoder_for(std::uint8_t pid) {
  const PidRow* row = row_for(pid);
  if (row == nullptr) return std::nullopt;
  return row->decoder;
}

bool pid_known(std::uint8_t pid) {
  // Encodes a default state just to see whether the switch has a case, so a new case there is
  // known without a second list.
  return row_for(pid) != nullptr || encode_raw_only(pid, VehicleState{}).has_value();
}

std::vector<std::uint8_t> encode_pid(std::uint8_t pid, const VehicleState& state) {
  if (const PidRow* row = row_for(pid)) return row->encode(state);
  // An unknown PID yields an empty vector, not an error.
  return encode_raw_only(pid, state).value_or(Bytes{});
}

std::optional<double> decode_pid(std::uint8_t pid, std::span<const std::uint8_t> data) {
  const PidRow* row = row_for(pid);
  // The decoders index without checking, so this test must come first. Extra bytes are accepted
  // and ignored; a single byte for 0x0C gives nothing.
  if (row == nullptr || data.size() < row->bytes) return std::nullopt;
  return row->decode(data);
}

}  // namespace zelk::sim
