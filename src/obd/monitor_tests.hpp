#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zelk::obd {

// Mode 06: the on-board monitors' test results, in the CAN form (monitor, test, unit and scaling
// identifiers; value and limits as two-byte counts).
inline constexpr std::uint8_t kMonitorTests = 0x06;

// What a unit and scaling identifier makes of a count: signed or not, the unit, and the value of
// one count plus an offset.
struct TestScaling {
  std::uint8_t id;
  double scale;
  double offset;
  const char* unit;
};

// The scaling of an identifier the standard defines; an unknown one reads the count as it is.
TestScaling test_scaling(std::uint8_t unit_id);

struct MonitorTest {
  std::uint8_t tid;
  std::uint8_t unit_id;
  double value;
  double min;
  double max;
  std::string unit;
  bool passed;  // the value lies within its limits, compared as the ECU's own counts
};

// The tests of one whole positive response to one monitor ("46", then nine bytes a test: the
// monitor, the test, the unit and scaling, value, minimum and maximum). A record of another
// monitor or a cut record fails the response.
Result<std::vector<MonitorTest>> parse_monitor_tests(std::span<const std::uint8_t> reply);

// One ECU's results of one monitor, one NDJSON line without its line feed.
std::string monitor_tests_line(std::int64_t ts_ms, int ecu, std::uint8_t mid,
                               const std::vector<MonitorTest>& tests);

}  // namespace zelk::obd
