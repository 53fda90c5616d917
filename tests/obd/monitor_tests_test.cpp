/*
 * Feeds whole service 0x46 replies to the parser and checks the scaled values, the units and the
 * verdict of each test. A reply is the service byte followed by records of nine bytes, and one bad
 * record fails the whole reply. The JSON line is tested apart, from a result written by hand.
 */
#include "obd/monitor_tests.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::obd {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MonitorTests, EachRecordScaledByItsUnitAndJudgedOnItsCounts) {
  struct Case {
    Bytes record;  // after "46": monitor, test, unit and scaling, value, min, max
    double value, min, max;
    const char* unit;
    bool passed;
  };
  // The three figures are big-endian and share the scale of the unit byte: 0x01C2 is 450 counts,
  // or 0.45 V at a thousandth each. In the second record 0x97 is 151, one above its maximum of
  // 0x96, so it fails.
  const Case cases[] = {
      {{0x01, 0x01, 0x0B, 0x01, 0xC2, 0x01, 0x90, 0x01, 0xF4}, 0.45, 0.4, 0.5, "V", true},
      {{0x01, 0x05, 0x10, 0x00, 0x97, 0x00, 0x00, 0x00, 0x96}, 151, 0, 150, "ms", false},
      // Temperature: a tenth of a degree a count from -40 °C.
      {{0x21, 0x81, 0x16, 0x0F, 0xA0, 0x00, 0x00, 0xFF, 0xFF}, 360, -40, 6513.5, "°C", true},
      // Signed counts: -2 lies within -5 and 5.
      {{0x31, 0x82, 0x81, 0xFF, 0xFE, 0xFF, 0xFB, 0x00, 0x05}, -2, -5, 5, "", true},
      // At its limit still passes; an unknown unit reads the bare count.
      {{0xA2, 0x0B, 0x7E, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x0A}, 10, 0, 10, "", true},
  };
  for (const Case& c : cases) {
    Bytes reply{0x46};
    reply.insert(reply.end(), c.record.begin(), c.record.end());
    const auto tests = parse_monitor_tests(reply);
    ASSERT_TRUE(tests.ok()) << tests.error();
    ASSERT_EQ(tests.value().size(), 1u);
    const MonitorTest& t = tests.value()[0];
    EXPECT_EQ(t.tid, c.record[1]);
    // Scaling by decimal fractions is inexact in binary, so a small tolerance replaces equality.
    EXPECT_NEAR(t.value, c.value, 1e-9);
    EXPECT_NEAR(t.min, c.min, 1e-9);
    EXPECT_NEAR(t.max, c.max, 1e-9);
    EXPECT_EQ(t.unit, c.unit);
    EXPECT_EQ(t.passed, c.passed) << int(c.record[1]);
  }
}

TEST(MonitorTests, AResponseOutOfFormFails) {
  // Two records of the same monitor, 0x01, make a valid reply of 1 + 2 * 9 = 19 bytes.
  const Bytes two_tests{0x46, 0x01, 0x01, 0x0B, 0, 1, 0, 0, 0, 2,
                        0x01, 0x02, 0x0B, 0,    1, 0, 0, 0, 2};
  EXPECT_EQ(parse_monitor_tests(two_tests).value().size(), 2u);
  // The last reply has the right length, but its second record names monitor 0x21 after a first
  // one for 0x01.
  for (const Bytes& bad : {
           Bytes{0x41, 0x01, 0x01, 0x0B, 0, 1, 0, 0, 0, 2},  // another service
           Bytes{0x46, 0x01, 0x01, 0x0B, 0, 1, 0, 0, 0},     // cut short
           Bytes{0x46, 0x01, 0x01, 0x0B, 0, 1, 0, 0, 0, 2, 0x21, 0x02, 0x0B, 0, 1, 0, 0, 0, 2},
       }) {
    EXPECT_FALSE(parse_monitor_tests(bad).ok());
  }
}

// The monitor number 0x21 is passed once for the whole line and written as "mid":33, so the tests
// do not repeat it. An empty unit keeps its key.
TEST(MonitorTests, TheirMessage) {
  const std::vector<MonitorTest> tests = {{0x80, 0x20, 0.781, 0, 0.586, "", false}};
  EXPECT_EQ(
      monitor_tests_line(5, 0x7E8, 0x21, tests),
      R"({"v":1,"type":"monitor_tests","ts_ms":5,"ecu":2024,"mid":33,"tests":[{"tid":128,"unit_id":32,"value":0.781,"min":0,"max":0.586,"unit":"","passed":false}]})");
}

}  // namespace
}  // namespace zelk::obd
