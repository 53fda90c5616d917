#include "obd/mode01.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "obd/device_messages.hpp"
#include "obd/supported_pages.hpp"

namespace zelk::obd {
namespace {

TEST(Mode01, DecodesKnownRepliesWithTheStandardFormulas) {
  struct Case {
    std::uint8_t pid;
    std::vector<std::uint8_t> data;
    double value;
  };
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

TEST(Mode01, KnowsTheReplyLengthOfDecodedPagedAndRawPids) {
  EXPECT_EQ(data_length(0x0C), 2U);
  EXPECT_EQ(data_length(0x0D), 1U);
  EXPECT_EQ(data_length(0x00), 4U);
  EXPECT_EQ(data_length(0x78), 9U);
  EXPECT_FALSE(data_length(0xFE).has_value());
}

TEST(SupportedPages, MasksAndPidsRoundTrip) {
  EXPECT_EQ(pids_of_mask(0, 0x80000001), std::vector<std::uint8_t>{1});
  EXPECT_EQ(pids_of_mask(0, 0x00180000), (std::vector<std::uint8_t>{12, 13}));
  EXPECT_EQ(pids_of_mask(224, 0xFFFFFFFF).size(), 31U);
  const std::vector<std::uint8_t> pids{0x0C, 0x0D, 0x42};
  EXPECT_EQ(page_mask(pids, 0), 0x00180001U);
  EXPECT_EQ(page_mask(pids, 64), 0x40000000U);
  EXPECT_FALSE(page_mask(pids, 96).has_value()) << "no PID beyond page 64";
  EXPECT_EQ(mask_of_reply(std::vector<std::uint8_t>{0x00, 0x18, 0x00, 0x01}), 0x00180001U);
  EXPECT_FALSE(mask_of_reply(std::vector<std::uint8_t>{0x00, 0x18}).has_value());
}

}  // namespace
}  // namespace zelk::obd
