/*
 * Feeds blocks of bytes to a framer and compares the lines that each push returns. A single framer
 * lives through all blocks of a case, so unfinished lines and the state of an overlong line must
 * carry over from one push to the next. The table covers line ends, the length limit and
 * ill-formed UTF-8, each also across block borders.
 */
#include "serial/framer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk::serial {
namespace {

using Lines = std::vector<std::string>;

struct FramingCase {
  const char* name;
  std::vector<std::string> blocks;  // pushed one after another
  std::vector<Lines> lines;         // what each push returns
};

const std::string kReplacement = "\xEF\xBF\xBD";
// The longest line that is still delivered, counted without its line feed.
const std::string k4096(4096, 'x');

class Framing : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framing, YieldsTheCompleteLinesOfEachBlock) {
  const FramingCase& c = GetParam();
  // The loop below indexes both lists with one counter, so a row with unequal lengths must stop
  // here.
  ASSERT_EQ(c.blocks.size(), c.lines.size());
  Framer framer;
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    EXPECT_EQ(framer.push(c.blocks[i]), c.lines[i]) << "block " << i;
  }
}

// Carriage returns count toward the limit before they are stripped: 4095 characters plus two make
// 4097 and the line is dropped, 4094 plus two make 4096 and it arrives as 4094. Ill-formed bytes
// are replaced per line, not per block, so E2 82 at the end of one block and AC in the next still
// form one character, while a line feed between them breaks the sequence.
const FramingCase kFramingCases[] = {
    {"all_trailing_crs_removed", {"abc\r\r\n"}, {{"abc"}}},
    {"cr_inside_kept", {"a\rb\r\n"}, {{"a\rb"}}},
    {"only_crs_give_an_empty_line", {"\r\r\n"}, {{""}}},
    {"empty_lines_come_out", {"a\n\nb\n"}, {{"a", "", "b"}}},
    {"line_split_over_two_blocks", {"{\"type\":", "\"value\"}\n"}, {{}, {"{\"type\":\"value\"}"}}},
    {"rest_waits_for_its_feed", {"one\ntw", "o\nthr", "ee\n"}, {{"one"}, {"two"}, {"three"}}},
    {"many_lines_in_one_block", {"a\nb\nc\n"}, {{"a", "b", "c"}}},
    {"empty_block", {""}, {{}}},
    {"nul_bytes_kept", {std::string("a\0b\n", 4)}, {{std::string("a\0b", 3)}}},
    {"exactly_4096_delivered", {k4096 + "\n"}, {{k4096}}},
    {"4097_dropped_next_delivered", {k4096 + "y\nnext\n"}, {{"next"}}},
    {"carriage_returns_count_toward_the_limit", {k4096.substr(1) + "\r\r\nok\n"}, {{"ok"}}},
    {"4096_with_crs_delivered_stripped", {k4096.substr(2) + "\r\r\n"}, {{k4096.substr(2)}}},
    {"4096_across_blocks_delivered",
     {k4096.substr(0, 3000), k4096.substr(3000), "\n"},
     {{}, {}, {k4096}}},
    {"overflow_across_blocks_dropped_whole",
     {k4096.substr(0, 3000), k4096.substr(3000) + "zz", "zz\nafter\n"},
     {{}, {}, {"after"}}},
    {"overflow_reset_by_feed_in_next_block",
     {k4096 + "overflowing", "\n", "fine\n"},
     {{}, {}, {"fine"}}},
    {"invalid_byte_replaced",
     {"a\xFF"
      "b\n"},
     {{"a" + kReplacement + "b"}}},
    {"sequence_cut_by_cr_then_stripped", {"\xE2\x82\r\n"}, {{kReplacement}}},
    {"feed_inside_a_sequence_splits_it",
     {"\xE2\n\x82\xAC\n"},
     {{kReplacement, kReplacement + kReplacement}}},
    {"valid_sequence_split_over_blocks", {"\xE2\x82", "\xAC\n"}, {{}, {"\xE2\x82\xAC"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Framing, ::testing::ValuesIn(kFramingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelk::serial
