/*
 * Checks the creation of a file that is named after a point in time and placed in a subfolder of
 * the documents folder. A call yields an open descriptor with a path for display, or an error
 * text. The tests work in temporary folders and cover missing folders and permissions, the digits
 * of the name, the failures, and a path that is not valid UTF-8.
 */
#include "main/files/stamped_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "main/file_test_support.hpp"
#include "support/fixed_documents_folder.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using file_testing::TempDir;
using std::chrono::nanoseconds;
using std::chrono::system_clock;
using testing::FixedDocumentsFolder;

// The cast is needed because the tick of system_clock differs between standard libraries and may
// be coarser than a nanosecond.
system_clock::time_point at(std::int64_t nanos) {
  return system_clock::time_point(
      std::chrono::duration_cast<system_clock::duration>(nanoseconds(nanos)));
}

// The mask drops the file type bits and keeps the permissions along with the setuid, setgid and
// sticky bits.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The umask belongs to the whole process, so it has to be put back or later tests would create
// files with the wrong modes.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST(StampedFile, CreatesMissingFoldersAndAnEmptyFileNamedByTheNanoseconds) {
  struct Case {
    mode_t umask;
    mode_t folder_mode;
    mode_t file_mode;
  };
  // Folders are requested with 0777 and files with 0666, less the umask: 022 leaves 0755 and 0644.
  // Both missing levels above the subfolder are created too.
  for (const Case c : {Case{022, 0755, 0644}, Case{077, 0700, 0600}, Case{0, 0777, 0666}}) {
    TempDir tmp;
    const ScopedUmask mask(c.umask);
    const fs::path documents = tmp.path() / "missing" / "Documents";
    const auto created = create_stamped_file(FixedDocumentsFolder(documents), "ZelkOBD Logs",
                                             ".log", at(1700000000123456789));
    ASSERT_TRUE(created.ok()) << created.error();
    const fs::path expected = documents / "ZelkOBD Logs" / "zelk-obd-1700000000123456789.log";
    EXPECT_EQ(created.value().display_path, expected.string());
    EXPECT_TRUE(created.value().fd.valid());
    EXPECT_EQ(fs::file_size(expected), 0u);
    EXPECT_EQ(mode_of(documents / "ZelkOBD Logs"), c.folder_mode);
    EXPECT_EQ(mode_of(documents), c.folder_mode);
    EXPECT_EQ(mode_of(expected), c.file_mode);
  }
}

TEST(StampedFile, StampIsDecimalWithoutLeadingZeros) {
  TempDir tmp;
  const FixedDocumentsFolder documents(tmp.path());
  for (const auto& [nanos, name] : {std::pair<std::int64_t, const char*>{0, "zelk-obd-0.ndjson"},
                                    {1000000000000000001, "zelk-obd-1000000000000000001.ndjson"}}) {
    const auto created = create_stamped_file(documents, "R", ".ndjson", at(nanos));
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_EQ(fs::path(created.value().display_path).filename(), name);
  }
}

TEST(StampedFile, Failures) {
  TempDir tmp;
  file_testing::write_file(tmp.path() / "plain-file", "x");
  file_testing::write_file(tmp.path() / "docs" / "R" / "zelk-obd-5.log", "keep");
  struct Case {
    const char* name;
    std::optional<fs::path> documents;
    std::int64_t nanos;
    const char* error;
  };
  // The last row asks for time 5, whose file was written above, so creation must refuse an
  // existing name. The checks after the loop show that its content survived and that no failed
  // call left another file in that folder.
  const Case cases[] = {
      {"no_documents_folder", std::nullopt, 5, "unknown path"},
      {"clock_before_epoch", tmp.path() / "docs", -1, kClockBeforeEpochText},
      {"documents_is_a_file", tmp.path() / "plain-file", 5, "Not a directory"},
      {"name_taken", tmp.path() / "docs", 5, "File exists"},
  };
  for (const Case& c : cases) {
    const auto created =
        create_stamped_file(FixedDocumentsFolder(c.documents), "R", ".log", at(c.nanos));
    ASSERT_FALSE(created.ok()) << c.name;
    EXPECT_EQ(created.error(), c.error) << c.name;
  }
  EXPECT_EQ(file_testing::read_file(tmp.path() / "docs" / "R" / "zelk-obd-5.log"), "keep");
  EXPECT_EQ(file_testing::files_in(tmp.path() / "docs" / "R").size(), 1u);
}

TEST(StampedFile, PathThatIsNotUtf8IsShownWithReplacementCharacters) {
  TempDir tmp;
  const fs::path documents = tmp.path() /
                             "Doc\xff"
                             "s";
  const auto created = create_stamped_file(FixedDocumentsFolder(documents), "L", ".log", at(7));
  ASSERT_TRUE(created.ok()) << created.error();
  // The display path is for reading only: it replaces the invalid byte with U+FFFD, while the file
  // itself lies under the original bytes.
  EXPECT_EQ(created.value().display_path,
            tmp.path().string() + "/Doc\xEF\xBF\xBDs/L/zelk-obd-7.log");
  EXPECT_TRUE(fs::exists(documents / "L" / "zelk-obd-7.log"));
}

}  // namespace
}  // namespace zelk
