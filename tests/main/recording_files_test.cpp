/*
 * Checks which names open_recording accepts and how it treats the file system entry behind each
 * one. is_recording_name is tried on plain strings first; the fixture's tests then plant files, a
 * link, a folder and a pipe in a temporary folder and open them by name. A refused name or entry
 * gives "Not a recording: ", a well-formed name with nothing behind it gives "Recording not found:
 * ", and the tests tell the two apart by that text.
 */
#include "main/recordings/recording_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "main/file_test_support.hpp"
#include "main/recordings/recording_name.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using file_testing::TempDir;
using file_testing::write_file;

TEST(RecordingName, OnlyTheProgramsOwnNamesPass) {
  struct Case {
    std::string name;
    bool passes;
  };
  // The digit run may hold 1 to 20 digits: 20 pass, while 21, none, or a leading zero fail. The
  // name with a NUL inside is built with its length, 19, because a plain literal would end at the
  // NUL and test only "zelk-obd-12".
  const std::vector<Case> cases = {
      {"zelk-obd-1765830665123456789.ndjson", true},
      {"zelk-obd-1.ndjson", true},
      {"zelk-obd-12345678901234567890.ndjson", true},
      {"", false},
      {"zelk-obd-.ndjson", false},
      {"zelk-obd-0123.ndjson", false},
      {"zelk-obd-123456789012345678901.ndjson", false},
      {"zelk-obd-12a.ndjson", false},
      {"zelk-obd-12.ndjson.csv", false},
      {"zelk-obd-12.csv", false},
      {"zelk-obd-12.ndjson/", false},
      {"../zelk-obd-12.ndjson", false},
      {"/tmp/zelk-obd-12.ndjson", false},
      {"sub/zelk-obd-12.ndjson", false},
      {"zelk-obd-12.ndjson\n", false},
      {std::string("zelk-obd-12\0.ndjson", 19), false},
      {"..", false},
      {".", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_recording_name(c.name), c.passes) << c.name;
}

class OpeningRecordings : public ::testing::Test {
 protected:
  fs::path folder() const { return tmp.path() / "ZelkOBD Recordings"; }
  TempDir tmp;
};

TEST_F(OpeningRecordings, NamesThatCouldLeaveTheFolderAreRefused) {
  write_file(tmp.path() / "zelk-obd-1.ndjson", "{}\n");  // one level up: must stay out of reach
  write_file(folder() / "zelk-obd-2.ndjson", "{}\n");
  // The "../", "./" and temporary-folder paths lead to files that exist, so their refusal must
  // come from the name and not from a missing file.
  for (const std::string& name : std::vector<std::string>{
           "../zelk-obd-1.ndjson", "./zelk-obd-2.ndjson", "..", "/etc/passwd",
           (tmp.path() / "zelk-obd-1.ndjson").string(), "zelk-obd-2.ndjson/.", ""}) {
    const auto opened = open_recording(folder(), name);
    ASSERT_FALSE(opened.ok()) << name;
    EXPECT_EQ(opened.error(), "Not a recording: " + name);
  }
}

TEST_F(OpeningRecordings, ALinkOrAFolderByARecordingsNameIsNotOpened) {
  write_file(tmp.path() / "outside.ndjson", "{}\n");
  fs::create_directories(folder());
  fs::create_symlink(tmp.path() / "outside.ndjson", folder() / "zelk-obd-3.ndjson");
  fs::create_directory(folder() / "zelk-obd-4.ndjson");
  // Opening a pipe for reading waits for a writer, and none ever comes here, so an implementation
  // that opened it plainly would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo((folder() / "zelk-obd-5.ndjson").c_str(), 0600), 0);
  for (const std::string name : {"zelk-obd-3.ndjson", "zelk-obd-4.ndjson", "zelk-obd-5.ndjson"}) {
    const auto opened = open_recording(folder(), name);
    ASSERT_FALSE(opened.ok()) << name;
    EXPECT_EQ(opened.error(), "Not a recording: " + name);
  }
}

TEST_F(OpeningRecordings, AMissingFileOrFolderIsNotFound) {
  // Must run before the first write_file, while the recordings folder itself is still missing.
  const auto no_folder = open_recording(folder(), "zelk-obd-6.ndjson");
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error(), "Recording not found: zelk-obd-6.ndjson");
  write_file(folder() / "zelk-obd-7.ndjson", "");
  const auto no_file = open_recording(folder(), "zelk-obd-6.ndjson");
  ASSERT_FALSE(no_file.ok());
  EXPECT_EQ(no_file.error(), "Recording not found: zelk-obd-6.ndjson");
}

TEST_F(OpeningRecordings, ARecordingOpensWithItsSize) {
  write_file(folder() / "zelk-obd-8.ndjson", "{}\n{}\n");
  const auto opened = open_recording(folder(), "zelk-obd-8.ndjson");
  ASSERT_TRUE(opened.ok()) << opened.error();
  // Two lines of three bytes each, line feeds included.
  EXPECT_EQ(opened.value().size, 6u);
}

}  // namespace
}  // namespace zelk
