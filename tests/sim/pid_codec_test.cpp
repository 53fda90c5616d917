/*
 * Runs simulated vehicle values through encode_pid and back through obd::decode_pid, then walks
 * the page masks of the simulated ECUs and compares the PIDs they announce with the lists the ECUs
 * hold.
 */
#include "sim/pid_codec.hpp"

#include <gtest/gtest.h>

#include "obd/mode01.hpp"
#include "obd/supported_pages.hpp"
#include "sim/vehicle_ecus.hpp"

namespace zelk::sim {
namespace {

TEST(PidCodec, EncodesTheVehicleStateWithinOneStep) {
  VehicleState s;
  s.rpm = 812.3;
  s.coolant_c = 71.6;
  s.voltage_v = 14.123;
  s.lambda = 0.987;
  s.timing_deg = -3.3;
  s.short_trim_1_pct = -2.4;
  struct Case {
    std::uint8_t pid;
    double expected;
    double step;
  };
  for (const Case& c :
       {Case{0x0C, 812.3, 0.25}, Case{0x05, 71.6, 1}, Case{0x42, 14.123, 0.001},
        Case{0x44, 0.987, 2.0 / 65536}, Case{0x0E, -3.3, 0.5}, Case{0x06, -2.4, 100.0 / 128},
        // Warm: the fuel system runs in closed loop (2); the car burns petrol (1).
        Case{0x03, 2, 0}, Case{0x51, 1, 0}, Case{0x13, 0x03, 0}}) {
    const auto value = obd::decode_pid(c.pid, encode_pid(c.pid, s));
    ASSERT_TRUE(value.has_value());
    // Rounding to the nearest step may miss by half of it: 812.3 at a step of 0.25 comes back as
    // 812.25, off by 0.05 where 0.125 is allowed. A step of 0 leaves just 1e-9, so those codes
    // must match.
    EXPECT_NEAR(*value, c.expected, c.step / 2 + 1e-9) << int(c.pid);
  }
}

TEST(VehicleEcus, PagesAnnounceExactlyTheEcusPids) {
  for (const SimEcu& ecu : vehicle_ecus()) {
    std::vector<std::uint8_t> announced;
    int page = 0;
    for (; page <= 224; page += 32) {
      const auto mask = ecu.page_mask(page);
      ASSERT_TRUE(mask.has_value()) << std::hex << ecu.id << " page " << page;
      const auto pids = obd::pids_of_mask(page, *mask);
      announced.insert(announced.end(), pids.begin(), pids.end());
      // The lowest bit announces the next page. Breaking before the increment keeps page at the
      // last one read, which the check after the loop builds on.
      if ((*mask & 1u) == 0) break;
    }
    EXPECT_EQ(announced, ecu.pids) << std::hex << ecu.id;
    EXPECT_FALSE(ecu.page_mask(page + 32).has_value()) << "no page past the last announced";
    for (const std::uint8_t pid : ecu.pids) EXPECT_TRUE(pid_known(pid)) << int(pid);
  }
  // The highest bit stands for PID 1, so bits 20 and 19 are PIDs 0x0C and 0x0D.
  EXPECT_EQ(find_ecu(0x7E8)->page_mask(0).value() & 0x00180000u, 0x00180000u);
  EXPECT_EQ(find_ecu(0x7EA), nullptr);
}

}  // namespace
}  // namespace zelk::sim
