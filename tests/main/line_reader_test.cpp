/*
 * Writes small files, reads them back through LineReader and compares the kind, text and end
 * offset of the items it yields. read_all drains a reader into Read values, and a table of
 * contents goes through it at several block sizes. Two further tests drive the reader by hand, one
 * over a byte range inside a file and one with an end far past the last byte. An item's end counts
 * its line feed if it has one, so it is also where the next line starts.
 */
#include "main/recordings/line_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unique_fd.hpp"
#include "main/file_test_support.hpp"

namespace zelk {
namespace {

using Kind = LineReader::Kind;

struct Read {
  Kind kind;
  std::string text;
  std::uint64_t end;
  bool operator==(const Read&) const = default;
};

void PrintTo(const Read& r, std::ostream* os) {
  *os << static_cast<int>(r.kind) << ":'" << r.text << "'@" << r.end;
}

// The reader's end is the content's size, so it covers the file from `begin` to its last byte.
std::vector<Read> read_all(const std::string& content, std::size_t max_line, std::size_t block,
                           std::uint64_t begin = 0) {
  file_testing::TempDir tmp;
  const auto path = tmp.path() / "lines";
  file_testing::write_file(path, content);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  LineReader reader(fd.get(), begin, content.size(), max_line, block);
  std::vector<Read> items;
  for (;;) {
    auto item = reader.next();
    EXPECT_TRUE(item.ok());
    // EXPECT_TRUE does not leave the loop, so a failed read must break here, just as the empty
    // item at the end does.
    if (!item.ok() || !item.value()) break;
    // The text is copied into a string so that the item can be compared after the reader has moved
    // on.
    items.push_back({item.value()->kind, std::string(item.value()->text), item.value()->end});
    EXPECT_EQ(reader.offset(), item.value()->end);
  }
  return items;
}

struct Case {
  const char* what;
  std::string content;
  std::size_t max_line;
  std::vector<Read> expected;
};

// The limit counts the text without its line feed: with a limit of 4, "abcd\n" is a Line ending at
// 5, while "abcde\n" is TooLong with empty text, ending at 6, and the "x" after it is still read.
TEST(LineReader, SplitsLinesAndPassesOverWhatItCannotHold) {
  const std::vector<Case> cases = {
      {"empty file", "", 8, {}},
      {"whole lines", "ab\ncd\n", 8, {{Kind::Line, "ab", 3}, {Kind::Line, "cd", 6}}},
      {"blank line",
       "\n\nx\n",
       8,
       {{Kind::Line, "", 1}, {Kind::Line, "", 2}, {Kind::Line, "x", 4}}},
      {"cut off at the end", "ab\ncd", 8, {{Kind::Line, "ab", 3}, {Kind::Unterminated, "cd", 5}}},
      {"line at the limit", "abcd\nx\n", 4, {{Kind::Line, "abcd", 5}, {Kind::Line, "x", 7}}},
      {"one byte over the limit", "abcde\nx\n", 4, {{Kind::TooLong, "", 6}, {Kind::Line, "x", 8}}},
      {"far over the limit",
       std::string(100, 'z') + "\nok\n",
       4,
       {{Kind::TooLong, "", 101}, {Kind::Line, "ok", 104}}},
      {"over the limit and cut off",
       "ok\n" + std::string(50, 'z'),
       4,
       {{Kind::Line, "ok", 3}, {Kind::TooLong, "", 53}}},
      {"line feeds only after a long line",
       std::string(30, 'z') + "\n\n",
       4,
       {{Kind::TooLong, "", 31}, {Kind::Line, "", 32}}},
  };
  // Blocks smaller than a line, of odd sizes and larger than the file put every line feed
  // at every place in a block.
  for (const std::size_t block :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, kLineReadBlock}) {
    for (const Case& c : cases) {
      EXPECT_EQ(read_all(c.content, c.max_line, block), c.expected)
          << c.what << ", block " << block;
    }
  }
}

TEST(LineReader, StartsAtTheGivenOffsetAndStopsAtTheGivenEnd) {
  file_testing::TempDir tmp;
  const auto path = tmp.path() / "lines";
  file_testing::write_file(path, "ab\ncd\nef\n");
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // Bytes 3 up to but not including 7 are "cd\ne", read in blocks of 2.
  LineReader reader(fd.get(), 3, 7, 8, 2);
  auto first = reader.next();
  ASSERT_TRUE(first.ok() && first.value());
  EXPECT_EQ(first.value()->text, "cd");
  auto second = reader.next();
  ASSERT_TRUE(second.ok() && second.value());
  EXPECT_EQ(second.value()->kind, Kind::Unterminated);  // the end falls inside "ef"
  EXPECT_EQ(second.value()->text, "e");
  auto last = reader.next();
  ASSERT_TRUE(last.ok());
  EXPECT_FALSE(last.value());
}

TEST(LineReader, AFileShorterThanExpectedEndsWhereItEnds) {
  file_testing::TempDir tmp;
  const auto path = tmp.path() / "lines";
  file_testing::write_file(path, "ab\ncd");
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // The end of 1000 is only an upper bound: the file holds 5 bytes, so "cd" comes out as the last
  // item and the offset stays at 5.
  LineReader reader(fd.get(), 0, 1000, 8, 4);
  std::vector<std::string> texts;
  for (auto item = reader.next(); item.ok() && item.value(); item = reader.next()) {
    texts.emplace_back(item.value()->text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(reader.offset(), 5u);
}

}  // namespace
}  // namespace zelk
