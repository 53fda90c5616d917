/*
 * Reads a Mode 06 reply into test results and writes them as one NDJSON line. parse_monitor_tests
 * cuts the reply into fixed-size records, looks up each record's scaling with test_scaling and
 * turns its three counts into physical values. The verdict is taken on the raw counts before
 * scaling, and monitor_tests_line sends it beside the rounded numbers. One bad record fails the
 * whole reply, so callers get no partial list.
 */
#include "obd/monitor_tests.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "obd/device_messages.hpp"
#include "obd/responses.hpp"

namespace zelk::obd {
namespace {

// Three one-byte identifiers and three two-byte counts: 3 + 3 * 2.
constexpr std::size_t kRecordBytes = 9;
// The top bit of a unit and scaling identifier marks its counts as two's complement, which is why
// the signed rows below start at 0x81.
constexpr std::uint8_t kSigned = 0x80;

// The unit and scaling identifiers as the standard publishes them: 01-41 unsigned counts, 81-FE
// two's complement.
constexpr std::array<TestScaling, 84> kScalings = {{
    {0x01, 1, 0, ""},
    {0x02, 0.1, 0, ""},
    {0x03, 0.01, 0, ""},
    {0x04, 0.001, 0, ""},
    {0x05, 0.0000305, 0, ""},
    {0x06, 0.000305, 0, ""},
    {0x07, 0.25, 0, "rpm"},
    {0x08, 0.01, 0, "km/h"},
    {0x09, 1, 0, "km/h"},
    {0x0A, 0.122, 0, "mV"},
    {0x0B, 0.001, 0, "V"},
    {0x0C, 0.01, 0, "V"},
    {0x0D, 0.00390625, 0, "mA"},
    {0x0E, 0.001, 0, "A"},
    {0x0F, 0.01, 0, "A"},
    {0x10, 1, 0, "ms"},
    {0x11, 100, 0, "ms"},
    {0x12, 1, 0, "s"},
    {0x13, 1, 0, "mΩ"},
    {0x14, 1, 0, "Ω"},
    {0x15, 1, 0, "kΩ"},
    {0x16, 0.1, -40, "°C"},
    {0x17, 0.01, 0, "kPa"},
    {0x18, 0.0117, 0, "kPa"},
    {0x19, 0.079, 0, "kPa"},
    {0x1A, 1, 0, "kPa"},
    {0x1B, 10, 0, "kPa"},
    {0x1C, 0.01, 0, "°"},
    {0x1D, 0.5, 0, "°"},
    {0x1E, 0.0000305, 0, "λ"},
    {0x1F, 0.05, 0, "A/F"},
    {0x20, 0.0039062, 0, ""},
    {0x21, 1, 0, "mHz"},
    {0x22, 1, 0, "Hz"},
    {0x23, 1, 0, "kHz"},
    {0x24, 1, 0, "counts"},
    {0x25, 1, 0, "km"},
    {0x26, 0.1, 0, "mV/ms"},
    {0x27, 0.01, 0, "g/s"},
    {0x28, 1, 0, "g/s"},
    {0x29, 0.25, 0, "Pa/s"},
    {0x2A, 0.001, 0, "kg/h"},
    {0x2B, 1, 0, "switches"},
    {0x2C, 0.01, 0, "g/cyl"},
    {0x2D, 0.01, 0, "mg/stroke"},
    {0x2E, 1, 0, ""},
    {0x2F, 0.01, 0, "%"},
    {0x30, 0.001526, 0, "%"},
    {0x31, 0.001, 0, "L"},
    {0x32, 0.0007747, 0, "mm"},
    {0x33, 0.00024414, 0, ""},
    {0x34, 1, 0, "min"},
    {0x35, 10, 0, "ms"},
    {0x36, 0.01, 0, "g"},
    {0x37, 0.1, 0, "g"},
    {0x38, 1, 0, "g"},
    {0x39, 0.01, -327.68, "%"},
    {0x3A, 0.001, 0, "g"},
    {0x3B, 0.0001, 0, "g"},
    {0x3C, 0.1, 0, "µs"},
    {0x3D, 0.01, 0, "mA"},
    {0x3E, 0.00006103516, 0, "mm²"},
    {0x3F, 0.01, 0, "L"},
    {0x40, 1, 0, "ppm"},
    {0x41, 0.01, 0, "µA"},
    {0x81, 1, 0, ""},
    {0x82, 0.1, 0, ""},
    {0x83, 0.01, 0, ""},
    {0x84, 0.001, 0, ""},
    {0x85, 0.0000305, 0, ""},
    {0x86, 0.000305, 0, ""},
    {0x8A, 0.122, 0, "mV"},
    {0x8B, 0.001, 0, "V"},
    {0x8C, 0.01, 0, "V"},
    {0x8D, 0.00390625, 0, "mA"},
    {0x8E, 0.001, 0, "A"},
    {0x90, 1, 0, "ms"},
    {0x96, 0.1, 0, "°C"},
    {0x9C, 0.01, 0, "°"},
    {0x9D, 0.5, 0, "°"},
    {0xA8, 1, 0, "g/s"},
    {0xA9, 0.25, 0, "Pa/s"},
    {0xAF, 0.01, 0, "%"},
    {0xB0, 0.003052, 0, "%"},
}};

// Joins two bytes, high byte first. The step through 16 bits gives the sign its meaning: FF FE is
// 65534 unsigned and -2 signed. The span must hold at least two bytes.
int count_of(std::span<const std::uint8_t> two, bool is_signed) {
  const auto raw = static_cast<std::uint16_t>((two[0] << 8) | two[1]);
  return is_signed ? static_cast<std::int16_t>(raw) : raw;
}

}  // namespace

// The result carries no sign information; the caller takes that from the identifier's top bit.
// This holds for unknown identifiers too: 0xFE has no row and gets scale 1, yet its counts are
// still read as signed.
TestScaling test_scaling(std::uint8_t unit_id) {
  const auto* found = std::find_if(kScalings.begin(), kScalings.end(),
                                   [unit_id](const TestScaling& s) { return s.id == unit_id; });
  if (found != kScalings.end()) return *found;
  return {unit_id, 1, 0, ""};
}

Result<std::vector<MonitorTest>> parse_monitor_tests(std::span<const std::uint8_t> reply) {
  using Tests = Result<std::vector<MonitorTest>>;
  // Two bytes are the least that lets reply[1], the first record's monitor, be read in the loop
  // below.
  if (reply.size() < 2 || reply[0] != positive_response(kMonitorTests))
    return Tests::failure("Not a Mode 06 reply");
  // Only the service byte is dropped, since each record repeats the monitor identifier. At least
  // one byte remains here, and the length check then demands a full record, so a successful result
  // holds at least one test: 10 bytes give one, 19 give two.
  const auto records = reply.subspan(1);
  if (records.size() % kRecordBytes != 0) return Tests::failure("A test record is cut short");
  std::vector<MonitorTest> tests;
  for (std::size_t at = 0; at < records.size(); at += kRecordBytes) {
    const auto record = records.subspan(at, kRecordBytes);
    if (record[0] != reply[1]) return Tests::failure("A test record names another monitor");
    const TestScaling scaling = test_scaling(record[2]);
    const bool is_signed = (record[2] & kSigned) != 0;
    const int value = count_of(record.subspan(3, 2), is_signed);
    const int min = count_of(record.subspan(5, 2), is_signed);
    const int max = count_of(record.subspan(7, 2), is_signed);
    // Identifier 0x16 with the bytes 03 E8 is count 1000, so 1000 * 0.1 - 40 gives 60 °C.
    const auto scaled = [&scaling](int count) { return count * scaling.scale + scaling.offset; };
    // Both limits are inclusive, and comparing integers keeps floating-point rounding out of the
    // verdict at a limit.
    tests.push_back({record[1], record[2], scaled(value), scaled(min), scaled(max), scaling.unit,
                     value >= min && value <= max});
  }
  return tests;
}

std::string monitor_tests_line(std::int64_t ts_ms, int ecu, std::uint8_t mid,
                               const std::vector<MonitorTest>& tests) {
  nlohmann::ordered_json j = ecu_message("monitor_tests", ts_ms, ecu);
  j["mid"] = mid;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // The verdict is sent along because it cannot be worked out again from the rounded numbers: a
  // count of 10 under identifier 0x05 is 0.000305, which three decimals cannot show.
  for (const MonitorTest& t : tests) {
    list.push_back({{"tid", t.tid},
                    {"unit_id", t.unit_id},
                    {"value", decoded_number(t.value)},
                    {"min", decoded_number(t.min)},
                    {"max", decoded_number(t.max)},
                    {"unit", t.unit},
                    {"passed", t.passed}});
  }
  j["tests"] = std::move(list);
  return message_text(j);
}

}  // namespace zelk::obd
