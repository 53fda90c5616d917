/*
 * Pins the exact bytes that canonical_json produces: sorted members, no spaces, shortest numbers
 * and minimal escapes. Three tables of cases feed one parameterized test, which also parses the
 * output and writes it again. Separate tests cover numbers read from text, non-finite numbers, the
 * size limit of write_canonical_json_within and very deep nesting.
 */
#include "main/json/canonical_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace zelk {
namespace {

struct WriteCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique within its table.
  const char* name;
  Json value;
  std::string expected;
};

class CanonicalJsonWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CanonicalJsonWrites, ExactBytes) {
  const WriteCase& c = GetParam();
  const std::string written = canonical_json(c.value);
  EXPECT_EQ(written, c.expected);
  // What we write must read back as the same value and write again to the same bytes.
  const Json reread = Json::parse(written);
  // Compares texts, not Json values: an ill-formed string comes back with replacement characters,
  // so it would not equal the original value.
  EXPECT_EQ(canonical_json(reread), written);
}

// The rows sit on the edges between number forms. 9007199254740993 is 2^53 + 1, which a double
// cannot hold, so it shows that integers do not pass through one. 1e19 is below 2^64 and is
// written as plain digits, while -1e19 is below the int64 minimum and keeps its exponent.
const WriteCase kNumbers[] = {
    {"zero", Json(0), "0"},
    {"negative_integer", Json(-17), "-17"},
    {"int64_min", Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
    {"uint64_max", Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
    {"integer_beyond_2_53_stays_exact", Json(std::int64_t{9007199254740993}), "9007199254740993"},
    {"integral_double", Json(1.0), "1"},
    {"negative_integral_double", Json(-42.0), "-42"},
    {"negative_zero_is_zero", Json(-0.0), "0"},
    {"integral_double_beyond_2_53", Json(9007199254740994.0), "9007199254740994"},
    {"double_2_63_fits_unsigned", Json(9223372036854775808.0), "9223372036854775808"},
    {"double_1e19_fits_unsigned", Json(1e19), "10000000000000000000"},
    {"double_minus_2_63", Json(-9223372036854775808.0), "-9223372036854775808"},
    {"double_2_64_too_big_for_integer", Json(18446744073709551616.0), "18446744073709551616"},
    {"double_below_int64", Json(-1e19), "-1e19"},
    {"one_tenth", Json(0.1), "0.1"},
    {"shortest_round_trip", Json(0.1 + 0.2), "0.30000000000000004"},
    {"fraction", Json(-1.5), "-1.5"},
    {"large_exponent", Json(1e21), "1e21"},
    {"small_exponent_without_padding", Json(1e-7), "1e-7"},
    {"negative_small_exponent", Json(-2.5e-5), "-2.5e-5"},
    {"smallest_subnormal", Json(5e-324), "5e-324"},
    {"largest_double", Json(std::numeric_limits<double>::max()), "1.7976931348623157e308"},
    {"plain_decimal", Json(123456.789), "123456.789"},
};
INSTANTIATE_TEST_SUITE_P(Numbers, CanonicalJsonWrites, ::testing::ValuesIn(kNumbers),
                         [](const auto& info) { return std::string(info.param.name); });

// EF BF BD is U+FFFD, the replacement character. The cut-off sequence E2 82 becomes one
// replacement, not one per byte. Strings holding a NUL need an explicit length, and "a\xff" is
// split from "b" because the hex escape would otherwise swallow the b.
const WriteCase kStrings[] = {
    {"plain", Json("abc"), R"("abc")"},
    {"quote_and_backslash", Json("a\"b\\c"), R"("a\"b\\c")"},
    {"short_escapes", Json("\b\f\n\r\t"), R"("\b\f\n\r\t")"},
    {"other_controls", Json("\x01\x1f"), R"("\u0001\u001f")"},
    {"nul", Json(std::string("a\0b", 3)), R"("a\u0000b")"},
    {"delete_and_slash_unescaped", Json("\x7f/"), "\"\x7f/\""},
    {"non_ascii_as_utf8", Json("é € 😀 \u2028"), "\"é € 😀 \u2028\""},
    // A non-ASCII byte before an escaped one: the check for ill-formed text must still run.
    {"high_byte_then_nul_replaced", Json(std::string("\x80\0", 2)), "\"\xEF\xBF\xBD\\u0000\""},
    {"nul_then_high_byte_replaced", Json(std::string("\0\x80", 2)), "\"\\u0000\xEF\xBF\xBD\""},
    {"invalid_utf8_replaced",
     Json("a\xff"
          "b\xe2\x82"),
     "\"a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD\""},
};
INSTANTIATE_TEST_SUITE_P(Strings, CanonicalJsonWrites, ::testing::ValuesIn(kStrings),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys sort by their UTF-8 bytes: the empty key, B (42), _ (5F), a (61), ab, b, then é (C3 A9).
// Array elements keep their order, but objects inside them are sorted too.
const WriteCase kStructures[] = {
    {"literals", Json::array({nullptr, true, false}), "[null,true,false]"},
    {"empty_containers", Json{{"a", Json::object()}, {"b", Json::array()}}, R"({"a":{},"b":[]})"},
    {"members_sorted_arrays_kept", Json::parse(R"({"b":1,"a":[3,1,2],"c":{"z":null,"y":true}})"),
     R"({"a":[3,1,2],"b":1,"c":{"y":true,"z":null}})"},
    {"byte_order_of_keys", Json::parse(R"({"é":1,"b":2,"a":3,"_":4,"B":5,"":6,"ab":7})"),
     R"({"":6,"B":5,"_":4,"a":3,"ab":7,"b":2,"é":1})"},
    {"keys_escaped", Json::parse(R"({"a\"\n":1})"), R"({"a\"\n":1})"},
    {"objects_inside_arrays_sorted", Json::parse(R"([{"y":1,"x":[{"d":0,"c":1.0}]},2.50])"),
     R"([{"x":[{"c":1,"d":0}],"y":1},2.5])"},
};
INSTANTIATE_TEST_SUITE_P(Structures, CanonicalJsonWrites, ::testing::ValuesIn(kStructures),
                         [](const auto& info) { return std::string(info.param.name); });

// A value read from text must give the same bytes however it was spelled: 1E2 becomes 100, and
// -1e+21 loses its plus sign.
TEST(CanonicalJson, NumbersFromTextFollowTheirValueNotTheirSpelling) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.0", "1"},   {"-0", "0"},     {"-0.0", "0"},        {"1E2", "100"},
      {"0.1e1", "1"}, {"2.50", "2.5"}, {"1.5E-7", "1.5e-7"}, {"-1e+21", "-1e21"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(canonical_json(Json::parse(text)), expected) << text;
  }
}

// JSON has no spelling for NaN or infinity, so both turn into null and the original value is lost.
TEST(CanonicalJson, NotANumberBecomesNull) {
  EXPECT_EQ(canonical_json(Json::array({std::nan(""), -HUGE_VAL})), "[null,null]");
}

TEST(CanonicalJson, WritingWithinALimitStopsOnlyWhenTheTextWouldNotFit) {
  for (const char* text : {R"("abc")", R"([1,2,[3]])", R"({"b":{"a":[]},"a":"x"})", "17"}) {
    const Json value = Json::parse(text);
    const std::string whole = canonical_json(value);
    std::string out = "prefix";
    // The limit counts only the bytes added, not the six already in the buffer. For 17 a limit of
    // 2 succeeds and a limit of 1 fails.
    EXPECT_TRUE(write_canonical_json_within(value, out, whole.size())) << text;
    EXPECT_EQ(out, "prefix" + whole);
    out = "prefix";
    EXPECT_FALSE(write_canonical_json_within(value, out, whole.size() - 1)) << text;
  }
}

// A value far over the bound is not written out in full first: memory stays near the bound.
TEST(CanonicalJson, AnOverSizeValueStopsBeingWrittenAtTheBound) {
  constexpr std::size_t kBound = 1000;
  Json value = Json::array();
  // Each element takes 102 bytes with its quotes, plus a comma, so the whole text would be about
  // 10.3 million bytes. One element past the bound is 103 bytes, which the allowance of 110
  // covers.
  for (int i = 0; i < 100000; ++i) value.push_back(std::string(100, 'x'));
  std::string out;
  EXPECT_FALSE(write_canonical_json_within(value, out, kBound));
  // At most one element past the bound.
  EXPECT_LE(out.size(), kBound + 110);
}

TEST(CanonicalJson, DeepNestingDoesNotExhaustTheStack) {
  // Each step adds an array and an object, so the value is 400,001 containers deep. A writer that
  // called itself once per level would risk running out of stack.
  constexpr std::size_t kDepth = 200000;
  Json root = Json::array();
  Json* innermost = &root;
  for (std::size_t i = 0; i < kDepth; ++i) {
    innermost->push_back(Json::object());
    // The assignment returns a reference to the array just stored under "k". The pointer stays
    // valid because each array receives only one element.
    innermost = &((*innermost)[0]["k"] = Json::array());
  }
  std::string expected;
  for (std::size_t i = 0; i < kDepth; ++i) expected += R"([{"k":)";
  expected += "[]";
  for (std::size_t i = 0; i < kDepth; ++i) expected += "}]";
  EXPECT_EQ(canonical_json(root), expected);
}

}  // namespace
}  // namespace zelk
