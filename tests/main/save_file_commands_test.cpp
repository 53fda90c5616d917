/*
 * Checks that save_file replaces a file completely or leaves it as it was, and that base64_bytes
 * decodes strictly. The save tests look at the whole folder after each step as well as at the
 * target, because a save writes to a part file beside it that must not stay behind.
 */
#include "main/exports/save_file_commands.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.hpp"
#include "main/file_test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using file_testing::files_in;
using file_testing::read_file;
using file_testing::TempDir;
using file_testing::write_file;

TEST(SaveFile, ReplacesTheChosenFileWholeOrNotAtAll) {
  TempDir tmp;
  const fs::path target = tmp.path() / "console.txt";
  write_file(target, "before");
  ASSERT_TRUE(save_file(target, "PING\n{\"type\":\"hello\"}\n").ok());
  EXPECT_EQ(read_file(target), "PING\n{\"type\":\"hello\"}\n");
  EXPECT_EQ(files_in(tmp.path()), std::vector<fs::path>{target});

  // Turns a success into the text "ok", so an unexpected success fails the comparison with a
  // readable message.
  const auto failure = [](const Status& s) { return s.ok() ? std::string("ok") : s.error(); };
  EXPECT_EQ(failure(save_file("console.txt", "x")),
            "Cannot save to console.txt: not an absolute file path");
  EXPECT_EQ(failure(save_file(tmp.path() / "missing" / "x.txt", "x")), "No such file or directory");
  // One byte over the limit. This and the refusals before it must leave the earlier text in place
  // and no part file in the folder.
  EXPECT_EQ(failure(save_file(target, std::string(kMaxSavedFileBytes + 1, 'x'))),
            "Too much text to save");
  EXPECT_EQ(read_file(target), "PING\n{\"type\":\"hello\"}\n");
  EXPECT_EQ(files_in(tmp.path()), std::vector<fs::path>{target});
}

// The Trends and console exports replace a file as the CSV export does: its permission bits
// stay, a part left by a writer that was killed goes with the next save there (never one still
// being written), and a name as long as the file system takes can be saved.
TEST(SaveFile, KeepsTheModeClearsAbandonedPartsAndTakesTheLongestName) {
  TempDir tmp;
  const fs::path kept = tmp.path() / "private.csv";
  write_file(kept, "old");
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(save_file(kept, "new").ok());
  EXPECT_EQ(read_file(kept), "new");
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  const fs::path abandoned = tmp.path() / ".zelk-obd-export-99999-3.part";
  write_file(abandoned, "killed mid-write");
  const fs::path busy = tmp.path() / ".zelk-obd-export-1-1.part";
  write_file(busy, "being written");
  // The lock marks the part as still being written and lasts as long as this descriptor is open,
  // so it has to be held across the save below. The abandoned part has no such lock.
  const UniqueFd held(::open(busy.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
  // 250 + 4 = 254 bytes, where Linux allows 255 for a name: a part name made by adding a suffix to
  // this one would not fit.
  const fs::path longest = tmp.path() / (std::string(254 - 4, 'n') + ".txt");
  const Status saved = save_file(longest, "text");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_file(longest), "text");
  EXPECT_EQ(files_in(tmp.path()), (std::vector<fs::path>{busy, longest, kept}));
}

TEST(Base64, DecodesWhatBrowsersEncodeAndRefusesTheRest) {
  struct Case {
    std::string text;
    // No value means the text is refused, which differs from the empty bytes that empty text
    // decodes to.
    std::optional<std::string> bytes;
  };
  // Four characters carry three bytes, and each "=" at the end takes one away: "YWI=" gives two.
  // "Y===" leaves only 6 bits, too few for a byte. Padding before the end, a length that is not a
  // multiple of four and a line feed are refused too.
  const std::vector<Case> cases = {
      {"", ""},
      {"iVBORw0KGgo=", std::string("\x89PNG\r\n\x1a\n", 8)},
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YWJj", "abc"},
      {"YWJ", std::nullopt},
      {"Y===", std::nullopt},
      {"YQ==YWJj", std::nullopt},
      {"YW=j", std::nullopt},
      {"YW\nJ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(base64_bytes(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace zelk
