/*
 * Holds the lossy UTF-8 conversion and the UTF-8 validity check to one shared table of inputs and
 * expected texts. Each row runs through both functions, so the two must agree on what counts as
 * well formed.
 */
#include "main/utf8_text.hpp"

#include <gtest/gtest.h>

namespace zelk {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

struct Utf8Case {
  const char* name;
  std::string input;
  std::string expected;
};

class Utf8Lossy : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Lossy, ReplacesEachIllFormedPartOnce) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(utf8_lossy(c.input), c.expected);
  // Lossy conversion leaves only valid text unchanged, so comparing the two columns gives the
  // expected validity without a separate flag.
  EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected);
}

// A correct but cut-off prefix becomes one replacement (E2 82 before x), while the bytes of an
// impossible sequence are replaced singly (ED A0 80 gives three).
const Utf8Case kCases[] = {
    {"ascii", "abc", "abc"},
    {"valid_multibyte", "é€😀\xF4\x8F\xBF\xBF", "é€😀\xF4\x8F\xBF\xBF"},
    {"lone_ff",
     "a\xFF"
     "b",
     std::string("a") + kFffd + "b"},
    {"lone_continuation", "\x80", kFffd},
    {"truncated_three_byte_is_one_replacement",
     "\xE2\x82"
     "x",
     std::string(kFffd) + "x"},
    {"truncated_at_end", "x\xF0\x9F\x98", std::string("x") + kFffd},
    {"overlong_two_byte", "\xC0\xAF", std::string(kFffd) + kFffd},
    {"overlong_three_byte", "\xE0\x80\xAF", std::string(kFffd) + kFffd + kFffd},
    {"surrogate", "\xED\xA0\x80", std::string(kFffd) + kFffd + kFffd},
    {"above_10ffff", "\xF4\x90\x80\x80", std::string(kFffd) + kFffd + kFffd + kFffd},
    {"nul_kept", std::string("a\0b", 3), std::string("a\0b", 3)},
};
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Lossy, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelk
