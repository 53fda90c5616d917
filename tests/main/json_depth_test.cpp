/*
 * Checks exceeds_json_depth, which decides from the raw text whether brackets nest deeper than a
 * given limit. The text need not be valid JSON: unclosed brackets and stray closers get an answer
 * too.
 */
#include "main/json/json_depth.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

std::string nested(std::size_t levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonDepth, CountsOnlyTheBracketsOutsideStrings) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t max_depth;
    bool exceeds;
  };
  // The limit itself is still allowed. The mixed row opens four levels against a limit of 3. In
  // the escaped backslash row the string ends after the two backslashes, so the brackets behind it
  // count and reach 3 against a limit of 2. Stray closers must not take the count below zero.
  const std::vector<Case> cases = {
      {"scalar", "42", 0, false},
      {"flat object at its limit", R"({"a":1})", 1, false},
      {"flat object over it", R"({"a":1})", 0, true},
      {"siblings do not add up", R"([[1],[2],{"a":[3]}])", 3, false},
      {"mixed nesting", R"({"a":[{"b":[1]}]})", 3, true},
      {"brackets inside a string", R"(["[[[[{{{{"])", 1, false},
      {"escaped quote keeps the string open", R"(["\"[[[["])", 1, false},
      {"escaped backslash closes it", R"(["\\",[[1]]])", 2, true},
      {"closers alone", "]]]}}}", 0, false},
      {"the library's limit", nested(kMaxJsonDepth), kMaxJsonDepth, false},
      {"one past it", nested(kMaxJsonDepth + 1), kMaxJsonDepth, true},
      {"a hostile line", nested(80000, '{', '}'), kMaxJsonDepth, true},
      {"unclosed", std::string(300, '['), kMaxJsonDepth, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exceeds_json_depth(c.text, c.max_depth), c.exceeds) << c.what;
  }
  EXPECT_EQ(json_too_deep_text(), "nested deeper than 256 levels");
}

}  // namespace
}  // namespace zelk
