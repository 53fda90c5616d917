/*
 * Checks PID decoding and encoding against fixed values, then checks that the page masks of each
 * vehicle ECU lead to its PID list. The decoder is tested first on given bytes, and the encoding
 * test then reads its own output back through that decoder. The ECU test follows the masks from
 * page to page as a scan tool would.
 */
#include "sim/pid_codec.hpp"

#include <gtest/gtest.h>

#include "sim/device_messages.hpp"
#include "sim/vehicle_ecus.hpp"

namespace zelk::sim {
namespace {

TEST(PidCodec, DecodesKnownRepliesWithTheStandardFormulas) {
  struct Case {
    std::uint8_t pid;
    std::vector<std::uint8_t> data;
    double value;
  };
  // For 0x0C the sum is (26 * 256 + 248) / 4 = 1726, and for 0x06 with 0xFF it is 255 * 100 / 128
  // - 100 = 99.21875. For 0x01 the result is the first byte without its top bit, 0x83 & 0x7F = 3.
  const Case cases[] = {
      {0x0C, {0x1A, 0xF8}, 1726},   {0x05, {0x7B}, 83},
      {0x04, {0xFF}, 100},          {0x06, {0x00}, -100},
      {0x06, {0xFF}, 99.21875},     {0x0E, {0x00}, -64},
      {0x10, {0xFF, 0xFF}, 655.35}, {0x23, {0xFF, 0xFF}, 655350},
      {0x3C, {0x00, 0x00}, -40},    {0x42, {0x37, 0x14}, 14.1},
      {0x44, {0x80, 0x00}, 1},      {0x5E, {0x00, 0x14}, 1},
      {0x61, {0x00}, -125},         {0x01, {0x83, 0x07, 0x65, 0x00}, 3},
  };
  for (const Case& c : cases) {
    const auto value = decode_pid(c.pid, c.data);
    ASSERT_TRUE(value.has_value()) << int(c.pid);
    EXPECT_DOUBLE_EQ(*value, c.value) << int(c.pid);
  }
  EXPECT_FALSE(decode_pid(0x0C, std::vector<std::uint8_t>{0x1A}).has_value()) << "short data";
  EXPECT_FALSE(decode_pid(0x14, std::vector<std::uint8_t>{0x80, 0x80}).has_value()) << "raw only";
  EXPECT_EQ(reply_hex(0x0C, std::vector<std::uint8_t>{0x1A, 0xF8}), "410C1AF8");
}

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
        Case{0x44, 0.987, 2.0 / 65536}, Case{0x0E, -3.3, 0.5}, Case{0x06, -2.4, 100.0 / 128}}) {
    const auto value = decode_pid(c.pid, encode_pid(c.pid, s));
    ASSERT_TRUE(value.has_value());
    // Rounding to the nearest step errs by at most half a step: 812.3 becomes 812.25 in steps of
    // 0.25, off by 0.05 where 0.125 is allowed. The 1e-9 absorbs floating-point noise.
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
      const auto pids = pids_of_mask(page, *mask);
      announced.insert(announced.end(), pids.begin(), pids.end());
      // Bit 0 announces the PID that is also the number of the next page, so a clear bit ends the
      // chain and leaves `page` at the last one for the check below.
      if ((*mask & 1u) == 0) break;
    }
    // Vector equality includes order, so the list must run in the order in which the pages yield
    // it.
    EXPECT_EQ(announced, ecu.pids) << std::hex << ecu.id;
    EXPECT_FALSE(ecu.page_mask(page + 32).has_value()) << "no page past the last announced";
    for (const std::uint8_t pid : ecu.pids) EXPECT_TRUE(pid_known(pid)) << int(pid);
  }
  // Bit 31 stands for PID 0x01, so bits 20 and 19 are 0x0C and 0x0D.
  EXPECT_EQ(find_ecu(0x7E8)->page_mask(0).value() & 0x00180000u, 0x00180000u);
  EXPECT_EQ(find_ecu(0x7EA), nullptr);
}

}  // namespace
}  // namespace zelk::sim
