/*
 * Checks, through one table of byte strings and their expected display, that printable_text
 * escapes control and malformed bytes and leaves other UTF-8 text as it is.
 */
#include "base/printable_text.hpp"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(PrintableText, ControlBytesAreShownEscapedAndTextIsKept) {
  struct Case {
    std::string_view bytes;
    const char* shown;
  };
  // The explicit length 7 keeps the bytes after the NUL; the split literal keeps 31 out of the
  // \x9B escape.
  const Case cases[] = {
      {"ISO 15765-4 (CAN 11/500)", "ISO 15765-4 (CAN 11/500)"},
      {"\x1B[2J\x1B]0;pwned-title\x07", "\\x1B[2J\\x1B]0;pwned-title\\x07"},
      {"a\rb\nc\td\x7F", "a\\x0Db\\x0Ac\\x09d\\x7F"},
      {std::string_view("nul\0end", 7), "nul\\x00end"},
      {"\xC2\x9B"
       "31m",
       "\\u009B31m"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97"},
      {"\xFF\xC3(\xE2\x82", "\\xFF\\xC3(\\xE2\\x82"},
  };
  for (const Case& c : cases) EXPECT_EQ(printable_text(c.bytes), c.shown) << c.shown;
}

}  // namespace
}  // namespace zelk
