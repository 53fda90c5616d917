#include "obd/mode01.hpp"

#include <algorithm>
#include <array>

namespace zelk::obd {
namespace {

using Data = std::span<const std::uint8_t>;

double word(Data d) { return 256.0 * d[0] + d[1]; }
double percent_of(Data d) { return d[0] * 100.0 / 255; }
double temperature_of(Data d) { return d[0] - 40.0; }
double trim_of(Data d) { return (d[0] - 128) * 100.0 / 128; }
double torque_of(Data d) { return d[0] - 125.0; }

struct PidRow {
  PidDecoder decoder;
  std::size_t bytes;
  double (*decode)(Data);
};

// The decoded PIDs, with the standard formulas. Names and units are what the dashboard shows.
const std::array<PidRow, 30> kRows = {{
    {{0x01, "dtc_count", "Stored fault count", "codes", 0, 127},
     4,
     [](Data d) { return static_cast<double>(d[0] & 0x7F); }},
    {{0x04, "load", "Engine load", "%", 0, 100}, 1, percent_of},
    {{0x05, "coolant", "Coolant temperature", "°C", -40, 215}, 1, temperature_of},
    {{0x06, "short_trim_1", "Short fuel trim · bank 1", "%", -100, 99.22}, 1, trim_of},
    {{0x07, "long_trim_1", "Long fuel trim · bank 1", "%", -100, 99.22}, 1, trim_of},
    {{0x08, "short_trim_2", "Short fuel trim · bank 2", "%", -100, 99.22}, 1, trim_of},
    {{0x09, "long_trim_2", "Long fuel trim · bank 2", "%", -100, 99.22}, 1, trim_of},
    {{0x0A, "fuel_pressure", "Fuel pressure", "kPa", 0, 765}, 1, [](Data d) { return 3.0 * d[0]; }},
    {{0x0B, "map", "Manifold pressure", "kPa", 0, 255},
     1,
     [](Data d) { return static_cast<double>(d[0]); }},
    {{0x0C, "rpm", "Engine speed", "rpm", 0, 16383.75}, 2, [](Data d) { return word(d) / 4; }},
    {{0x0D, "speed", "Vehicle speed", "km/h", 0, 255},
     1,
     [](Data d) { return static_cast<double>(d[0]); }},
    {{0x0E, "timing", "Timing advance", "°", -64, 63.5}, 1, [](Data d) { return d[0] / 2.0 - 64; }},
    {{0x0F, "intake", "Intake air temperature", "°C", -40, 215}, 1, temperature_of},
    {{0x10, "maf", "Mass air flow", "g/s", 0, 655.35}, 2, [](Data d) { return word(d) / 100; }},
    {{0x11, "throttle", "Throttle position", "%", 0, 100}, 1, percent_of},
    {{0x1F, "runtime", "Run time since engine start", "s", 0, 65535}, 2, word},
    {{0x23, "rail_pressure", "Fuel rail pressure", "kPa", 0, 655350},
     2,
     [](Data d) { return 10 * word(d); }},
    {{0x2F, "fuel", "Fuel level", "%", 0, 100}, 1, percent_of},
    {{0x33, "baro", "Barometric pressure", "kPa", 0, 255},
     1,
     [](Data d) { return static_cast<double>(d[0]); }},
    {{0x3C, "catalyst_temp", "Catalyst temperature", "°C", -40, 6513.5},
     2,
     [](Data d) { return word(d) / 10 - 40; }},
    {{0x42, "voltage", "ECU voltage", "V", 0, 65.535}, 2, [](Data d) { return word(d) / 1000; }},
    {{0x44, "equivalence", "Commanded equivalence ratio", "λ", 0, 2},
     2,
     [](Data d) { return 2 * word(d) / 65536; }},
    {{0x46, "ambient", "Ambient temperature", "°C", -40, 215}, 1, temperature_of},
    {{0x49, "pedal_d", "Accelerator pedal position D", "%", 0, 100}, 1, percent_of},
    {{0x4A, "pedal_e", "Accelerator pedal position E", "%", 0, 100}, 1, percent_of},
    {{0x5A, "relative_pedal", "Relative accelerator pedal position", "%", 0, 100}, 1, percent_of},
    {{0x5C, "oil", "Oil temperature", "°C", -40, 210}, 1, temperature_of},
    {{0x5E, "fuel_rate", "Fuel rate", "L/h", 0, 3276.75}, 2, [](Data d) { return word(d) / 20; }},
    {{0x61, "requested_torque", "Driver's demand engine torque", "%", -125, 130}, 1, torque_of},
    {{0x62, "actual_torque", "Actual engine torque", "%", -125, 130}, 1, torque_of},
}};

// PIDs passed on raw whose reply length is fixed by the standard: the supported pages and the
// raw-only PIDs the vehicles we know answer.
struct RawLength {
  std::uint8_t pid;
  std::size_t bytes;
};
constexpr std::array<RawLength, 14> kRawLengths = {{
    {0x00, 4},
    {0x14, 2},
    {0x15, 2},
    {0x20, 4},
    {0x40, 4},
    {0x60, 4},
    {0x78, 9},
    {0x7A, 7},
    {0x80, 4},
    {0xA0, 4},
    {0xA4, 4},
    {0xA6, 4},
    {0xC0, 4},
    {0xE0, 4},
}};

const PidRow* row_for(std::uint8_t pid) {
  const auto it = std::find_if(kRows.begin(), kRows.end(),
                               [pid](const PidRow& r) { return r.decoder.pid == pid; });
  return it == kRows.end() ? nullptr : &*it;
}

}  // namespace

std::optional<PidDecoder> decoder_for(std::uint8_t pid) {
  const PidRow* row = row_for(pid);
  if (row == nullptr) return std::nullopt;
  return row->decoder;
}

std::optional<std::size_t> data_length(std::uint8_t pid) {
  if (const PidRow* row = row_for(pid)) return row->bytes;
  const auto it = std::find_if(kRawLengths.begin(), kRawLengths.end(),
                               [pid](const RawLength& r) { return r.pid == pid; });
  if (it == kRawLengths.end()) return std::nullopt;
  return it->bytes;
}

std::optional<double> decode_pid(std::uint8_t pid, std::span<const std::uint8_t> data) {
  const PidRow* row = row_for(pid);
  if (row == nullptr || data.size() < row->bytes) return std::nullopt;
  return row->decode(data);
}

}  // namespace zelk::obd
