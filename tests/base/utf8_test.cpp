/*
 * Runs one table of byte strings through the lossy decoder and the validity check, so that the two
 * functions are held to the same idea of valid UTF-8.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

// A macro rather than a constant, so that it joins with neighbouring string literals.
#define R "\xEF\xBF\xBD"  // U+FFFD

struct LossyCase {
  const char* name;
  // std::string rather than a pointer, so that a case can contain a NUL byte.
  std::string bytes;
  std::string text;
};

class LossyDecoding : public ::testing::TestWithParam<LossyCase> {};

TEST_P(LossyDecoding, ReplacesEachMaximalSubpartOnce) {
  EXPECT_EQ(utf8_lossy(GetParam().bytes), GetParam().text);
  // Valid input comes back unchanged and invalid input does not, so comparing the two columns
  // gives the expected validity.
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().bytes == GetParam().text);
}

// A letter that is also a hex digit must start a new literal after an escape, or it would become
// part of it.
const LossyCase kLossyCases[] = {
    {"empty", "", ""},
    {"nul_kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"ascii", "{\"type\":\"value\",\"pid\":12}", "{\"type\":\"value\",\"pid\":12}"},
    {"valid_two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E",
     "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},
    {"boundary_scalars", "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
     "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
    {"lone_continuation", "\x80", R},
    {"each_stray_continuation", "\x80\xBF", R R},
    {"invalid_leads", "\xC0\xC1\xF5\xFF", R R R R},
    {"overlong_two_bytes", "\xC0\xAF", R R},
    {"overlong_three_bytes", "\xE0\x80\xAF", R R R},
    {"surrogate", "\xED\xA0\x80", R R R},
    {"above_u10ffff", "\xF4\x90\x80\x80", R R R R},
    {"truncated_three_bytes_at_end", "\xE2\x82", R},
    {"truncated_four_bytes_at_end", "\xF0\x9F\x98", R},
    {"truncated_then_ascii",
     "\xF1\x80"
     "A",
     R "A"},
    {"truncated_then_new_sequence", "\xE2\x82\xC3\xA9", R "\xC3\xA9"},
    {"invalid_after_ascii_run", "abcdefghij\xFFklmnopqrst", "abcdefghij" R "klmnopqrst"},
    // The worked example of the Unicode standard (chapter 3, U+FFFD substitution).
    {"unicode_example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     "a" R R R "b" R "c" R R "d"},
};

// Case names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LossyDecoding, ::testing::ValuesIn(kLossyCases),
                         [](const auto& info) { return std::string(info.param.name); });

#undef R

}  // namespace
}  // namespace zelk
