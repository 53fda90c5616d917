/*
 * Holds the quick reader, which works straight on JSON text, to the results of the full parser and
 * canonical writer. write_canonical_json_text either appends the canonical line, reports that it
 * is too large, or declines the text so that the full parser can handle it. split_object_text cuts
 * an object into its members' raw texts and declines in a similar way. Declining valid JSON is
 * allowed, but accepting invalid JSON is not.
 */
#include "main/json/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "main/json/canonical_json.hpp"

namespace zelk {
namespace {

std::string deep(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

struct TextCase {
  const char* name;
  std::string text;
  bool taken;  // false: valid JSON the quick reader leaves to the full parser
};

class CanonicalFromText : public ::testing::TestWithParam<TextCase> {};

// What the quick reader writes is, byte for byte, what the full parser and writer produce.
TEST_P(CanonicalFromText, WritesTheParsedValuesLineOrLeavesIt) {
  const TextCase& c = GetParam();
  // The text already in the buffer shows that a success appends and that a declined text leaves
  // the buffer alone.
  std::string out = "kept";
  const TextWrite result = write_canonical_json_text(c.text, out, std::string::npos);
  if (!c.taken) {
    EXPECT_EQ(result, TextWrite::NotTaken);
    EXPECT_EQ(out, "kept");
    return;
  }
  ASSERT_EQ(result, TextWrite::Written);
  EXPECT_EQ(out, "kept" + canonical_json(Json::parse(c.text)));
}

const TextCase kTextCases[] = {
    {"members_sorted_at_every_level",
     R"({"b":1,"a":[true,false,null],"c":{"z":"é","y":"","x":{"q":[],"p":{}}}})", true},
    {"byte_order_of_keys", R"({"b":1,"B":2,"é":3,"a":4,"":5,"ab":6,"a\u0000":7})", false},
    {"byte_order_of_plain_keys", R"({"b":1,"B":2,"é":3,"a":4,"":5,"ab":6,"~":7})", true},
    {"whitespace_everywhere", " \n\t{ \"a\" : [ 1 , 2 ] ,\r\"b\":{ } }\r\n", true},
    {"integers", "[0,-0,7,-17,123456789012345678,-123456789012345678]", true},
    {"integers_at_64_bits", "[1234567890123456789,-9223372036854775808,18446744073709551615]",
     true},
    {"integers_beyond_64_bits_become_doubles", "[18446744073709551616,-9223372036854775809]", true},
    {"fractions_and_exponents", "[1.0,-0.0,1e2,1E+2,2.5e-3,0.1,1e-7,1.5e300,123.456e-2,-1E-0]",
     true},
    {"non_ascii_strings",
     R"(["é € 😀 )"
     "\xE2\x80\xA8"
     R"(","°C"])",
     true},
    {"empty_containers", R"([{},[],{"a":[]},[{}]])", true},
    {"scalars_alone", "\"text\"", true},
    {"literal_alone", " null ", true},
    {"escaped_string", R"({"a":"x\"y"})", false},
    {"unicode_escape", R"({"a":"\u00e9"})", false},
    {"repeated_key", R"({"a":1,"a":2})", false},
    {"repeated_nested_key", R"([{"a":1,"a":2}])", false},
    {"deeper_than_64", deep(70), false},
    {"byte_order_mark", "\xEF\xBB\xBF[1]", false},
};

INSTANTIATE_TEST_SUITE_P(Table, CanonicalFromText, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Text the full parser refuses is never taken, so the full parser always gets to refuse it.
TEST(CanonicalFromText, NeverTakesInvalidJson) {
  // Some rows look well formed: 1e400 fits the grammar but is out of range for a double, and C0 80
  // is an overlong form of NUL that UTF-8 forbids.
  const std::string invalid[] = {
      "",
      "   ",
      "{",
      "[1,]",
      R"({"a":1,})",
      "[01]",
      "[.5]",
      "[1.]",
      "[1e]",
      "[1e+]",
      "[-]",
      "[+1]",
      "tru",
      "[true1]",
      "nul",
      R"({"a" 1})",
      "{a:1}",
      "\"\x01\"",
      "\"\xff\"",
      "\"\xC0\x80\"",
      "[1] x",
      "[1e400]",
      R"({"a":1}})",
      "[NaN]",
      "\"abc",
      "[1,2",
      "[1 2]",
      R"({"a":1 "b":2})",
      "{\"a\"}",
      "[\"a\tb\"]",
  };
  for (const std::string& text : invalid) {
    // Confirms that the full parser really refuses the row; otherwise the checks below would prove
    // nothing.
    ASSERT_TRUE(Json::parse(text, nullptr, false).is_discarded()) << text;
    std::string out;
    EXPECT_EQ(write_canonical_json_text(text, out, std::string::npos), TextWrite::NotTaken) << text;
    EXPECT_FALSE(split_object_text(text).has_value()) << text;
    // The same text as a member's value must also be refused, so the splitter has to check values
    // and not merely find where they end.
    EXPECT_FALSE(split_object_text(R"({"a":)" + text + "}").has_value()) << text;
  }
}

TEST(CanonicalFromText, RefusesALineOverTheLimitAndLeavesTheBufferAsItWas) {
  const std::string text = R"({"b":"xxxx","a":[1,2,3]})";  // line: {"a":[1,2,3],"b":"xxxx"}
  std::string out = "kept";
  // The line is 24 bytes long, so 23 is one too few and 24 just fits. The four bytes of "kept" do
  // not count towards the limit.
  EXPECT_EQ(write_canonical_json_text(text, out, 23), TextWrite::TooLarge);
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(write_canonical_json_text(text, out, 24), TextWrite::Written);
  EXPECT_EQ(out, R"(kept{"a":[1,2,3],"b":"xxxx"})");
}

TEST(SplitObjectText, GivesEachMembersTextInOrder) {
  const auto members =
      split_object_text(R"( {"id":7, "command" : "x","args":{"a":[1, 2]},"n":null} )");
  ASSERT_TRUE(members.has_value());
  ASSERT_EQ(members->size(), 4u);
  EXPECT_EQ((*members)[0].key, "id");
  // Values are slices of the source text: spaces around them are dropped, but those inside stay,
  // as in [1, 2] below. Strings keep their quotes, while keys lose theirs.
  EXPECT_EQ((*members)[0].value, "7");
  EXPECT_EQ((*members)[1].key, "command");
  EXPECT_EQ((*members)[1].value, "\"x\"");
  EXPECT_EQ((*members)[2].value, R"({"a":[1, 2]})");
  EXPECT_EQ((*members)[3].value, "null");
  // An empty object is a success with no members, not a refusal.
  EXPECT_TRUE(split_object_text("{}")->empty());
}

TEST(SplitObjectText, LeavesOtherShapesToTheFullParser) {
  // Besides values that are not objects, the splitter declines repeated keys, keys with escapes
  // and text after the closing brace.
  for (const std::string text :
       {"[1]", "\"a\"", R"({"a":1,"a":2})", R"({"a\"":1})", R"({"a":1} {"b":2})"}) {
    EXPECT_FALSE(split_object_text(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace zelk
