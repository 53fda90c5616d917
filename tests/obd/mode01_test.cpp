/*
 * Checks the decoding of mode 01 replies, the expected reply lengths, the reading names and the
 * bit masks that announce supported PIDs. The decoding and mask tests use fixed bytes, while the
 * names are compared with a JSON file shared with the page. That comparison runs in both
 * directions, so neither side can gain a reading alone.
 */
#include "obd/mode01.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/hex.hpp"
#include "obd/device_messages.hpp"
#include "obd/supported_pages.hpp"

namespace zelk::obd {
namespace {

TEST(Mode01, DecodesKnownRepliesWithTheStandardFormulas) {
  // The data holds only the bytes after the service and PID.
  struct Case {
    std::uint8_t pid;
    std::vector<std::uint8_t> data;
    double value;
  };
  // Scales and offsets show at the ends of a range: PID 0x06 gives 0 * 100 / 128 - 100 = -100 and
  // 255 * 100 / 128 - 100 = 99.21875. PID 0x32 is signed, so 0xFFFC is -4 and a quarter of it -1.
  // In 0x78 the first byte is skipped and 0x0FA0, 4000 tenths less 40, gives 360.
  const Case cases[] = {
      {0x0C, {0x1A, 0xF8}, 1726},
      {0x05, {0x7B}, 83},
      {0x04, {0xFF}, 100},
      {0x06, {0x00}, -100},
      {0x06, {0xFF}, 99.21875},
      {0x0E, {0x00}, -64},
      {0x10, {0xFF, 0xFF}, 655.35},
      {0x23, {0xFF, 0xFF}, 655350},
      {0x3C, {0x00, 0x00}, -40},
      {0x42, {0x37, 0x14}, 14.1},
      {0x44, {0x80, 0x00}, 1},
      {0x5E, {0x00, 0x14}, 1},
      {0x61, {0x00}, -125},
      {0x01, {0x83, 0x07, 0x65, 0x00}, 3},
      // Bit fields and lists come as their byte; several figures in one reply give the first.
      {0x03, {0x02, 0x00}, 2},
      {0x13, {0x33}, 0x33},
      {0x14, {0x5A, 0x80}, 0.45},
      {0x1B, {0xFF, 0xFF}, 1.275},
      {0x21, {0x01, 0x2C}, 300},
      {0x24, {0x80, 0x00, 0x00, 0x00}, 1},
      {0x31, {0x04, 0xD2}, 1234},
      {0x32, {0xFF, 0xFC}, -1},
      {0x34, {0x80, 0x00, 0x81, 0x00}, 1},
      {0x43, {0x00, 0xFF}, 100},
      {0x4D, {0x00, 0x3C}, 60},
      {0x51, {0x01}, 1},
      {0x54, {0x80, 0x00}, -32768},
      {0x5D, {0x69, 0x00}, 0},
      {0x64, {0x7D, 0, 0, 0, 0}, 0},
      {0x78, {0x01, 0x0F, 0xA0, 0, 0, 0, 0, 0, 0}, 360},
      {0x7F, {0x01, 0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, 65536},
      {0xA4, {0x02, 0x30, 0x0B, 0xB8}, 3},
      {0xA6, {0x00, 0x00, 0x30, 0x39}, 1234.5},
  };
  for (const Case& c : cases) {
    const auto value = decode_pid(c.pid, c.data);
    ASSERT_TRUE(value.has_value()) << int(c.pid);
    EXPECT_DOUBLE_EQ(*value, c.value) << int(c.pid);
  }
  // No value comes back when the data is too short, nor for a PID whose length is known but which
  // has no single figure, such as 0x41.
  EXPECT_FALSE(decode_pid(0x0C, std::vector<std::uint8_t>{0x1A}).has_value()) << "short data";
  EXPECT_FALSE(decode_pid(0x41, std::vector<std::uint8_t>{0, 0, 0, 0}).has_value()) << "raw only";
  EXPECT_FALSE(decode_pid(0x64, std::vector<std::uint8_t>{0x7D, 0}).has_value()) << "short data";
  EXPECT_EQ(reply_hex(0x0C, std::vector<std::uint8_t>{0x1A, 0xF8}), "410C1AF8");
}

// Length and decoding are separate knowledge: 0x00 and 0x41 have a length of four bytes though
// 0x41 decodes to nothing. An unknown PID has no length at all, rather than zero.
TEST(Mode01, KnowsTheReplyLengthOfDecodedPagedAndRawPids) {
  EXPECT_EQ(data_length(0x0C), 2U);
  EXPECT_EQ(data_length(0x0D), 1U);
  EXPECT_EQ(data_length(0x00), 4U);
  EXPECT_EQ(data_length(0x78), 9U);
  EXPECT_EQ(data_length(0x41), 4U);
  EXPECT_EQ(data_length(0x7F), 13U);
  EXPECT_FALSE(data_length(0xFE).has_value());
}

// The page names and counts readings from its own copy of the names; both must say the same.
TEST(Mode01, NamesEveryReadingAsTheSharedDeclarationDoes) {
  std::ifstream file(ZELK_READINGS_FILE);
  // Parsing without exceptions turns a missing or malformed file into a discarded value, which the
  // next assertion reports.
  const auto declared = nlohmann::json::parse(file, nullptr, false);
  ASSERT_FALSE(declared.is_discarded());
  std::set<int> declared_pids;
  for (const auto& row : declared["readings"]) {
    const auto pid_text = row[0].get<std::string>();
    // The PID is two hex digits of text, so "0C" gives 0 * 16 + 12 = 12.
    const int pid = hex_digit_value(pid_text[0]) * 16 + hex_digit_value(pid_text[1]);
    declared_pids.insert(pid);
    const auto decoder = decoder_for(static_cast<std::uint8_t>(pid));
    ASSERT_TRUE(decoder.has_value()) << pid_text;
    EXPECT_EQ(decoder->key, row[1].get<std::string>()) << pid_text;
    EXPECT_EQ(decoder->name, row[2].get<std::string>()) << pid_text;
    EXPECT_EQ(decoder->unit, row[3].get<std::string>()) << pid_text;
  }
  // The other direction: a decoder added without a row in the file fails here.
  for (int pid = 0; pid < 256; ++pid) {
    if (decoder_for(static_cast<std::uint8_t>(pid))) {
      EXPECT_TRUE(declared_pids.count(pid)) << pid;
    }
  }
}

TEST(SupportedPages, MasksAndPidsRoundTrip) {
  // The highest bit stands for the PID after the page number and the lowest for the next page. The
  // lowest is not returned as a PID, so 0x80000001 on page 0 gives just PID 1.
  EXPECT_EQ(pids_of_mask(0, 0x80000001), std::vector<std::uint8_t>{1});
  EXPECT_EQ(pids_of_mask(0, 0x00180000), (std::vector<std::uint8_t>{12, 13}));
  // Page 224 ends at PID 255, leaving 31 PIDs even with all bits set.
  EXPECT_EQ(pids_of_mask(224, 0xFFFFFFFF).size(), 31U);
  const std::vector<std::uint8_t> pids{0x0C, 0x0D, 0x42};
  // PIDs 12 and 13 set bits 20 and 19. Bit 0 is set as well, because 0x42 lies on a later page and
  // a reader must be led on to it.
  EXPECT_EQ(page_mask(pids, 0), 0x00180001U);
  // 0x42 is 66, the second PID after 64, hence bit 30. Nothing follows this page, so bit 0 stays
  // clear.
  EXPECT_EQ(page_mask(pids, 64), 0x40000000U);
  EXPECT_FALSE(page_mask(pids, 96).has_value()) << "no PID beyond page 64";
  EXPECT_EQ(mask_of_reply(std::vector<std::uint8_t>{0x00, 0x18, 0x00, 0x01}), 0x00180001U);
  EXPECT_FALSE(mask_of_reply(std::vector<std::uint8_t>{0x00, 0x18}).has_value());
}

}  // namespace
}  // namespace zelk::obd
