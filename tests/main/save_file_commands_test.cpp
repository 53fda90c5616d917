#include "main/recordings/save_file_commands.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

  const auto failure = [](const Status& s) { return s.ok() ? std::string("ok") : s.error(); };
  EXPECT_EQ(failure(save_file("console.txt", "x")),
            "Cannot save to console.txt: not an absolute file path");
  EXPECT_EQ(failure(save_file(tmp.path() / "missing" / "x.txt", "x")), "No such file or directory");
  EXPECT_EQ(failure(save_file(target, std::string(kMaxSavedFileBytes + 1, 'x'))),
            "Too much text to save");
  EXPECT_EQ(read_file(target), "PING\n{\"type\":\"hello\"}\n");
  EXPECT_EQ(files_in(tmp.path()), std::vector<fs::path>{target});
}

TEST(Base64, DecodesWhatBrowsersEncodeAndRefusesTheRest) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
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
