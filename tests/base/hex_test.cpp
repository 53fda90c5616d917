/*
 * Checks both directions of the hex helpers: digit characters to values, with -1 for others, and
 * bytes to two-digit text.
 */
#include "base/hex.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

TEST(HexDigits, ValuesOfEitherCaseAndNothingAroundThem) {
  const std::string digits = "0123456789abcdefABCDEF";
  // Runs in step with digits, so 10 to 15 appear twice, for lowercase and then uppercase.
  const int values[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                        11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
  for (std::size_t i = 0; i < digits.size(); ++i) EXPECT_EQ(hex_digit_value(digits[i]), values[i]);
  // The characters just outside each range.
  for (const char c : std::string("/:@G`g \0\xff", 10)) EXPECT_EQ(hex_digit_value(c), -1) << c;
}

TEST(HexDigits, BytesAsTwoDigitsInTheAskedCase) {
  std::string out;
  // Zero must still give two digits.
  append_hex_byte(out, 0x00, HexCase::Upper);
  append_hex_byte(out, 0xAB, HexCase::Upper);
  append_hex_byte(out, 0xF1, HexCase::Lower);
  EXPECT_EQ(out, "00ABf1");
}

}  // namespace
}  // namespace zelk
