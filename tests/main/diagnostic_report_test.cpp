/*
 * Checks that save_diagnostic_report writes a JSON file and an HTML page as a pair: both appear,
 * or neither is left behind. A fixed instant makes the file names predictable, and each test works
 * in its own temporary documents folder.
 */
#include "main/reports/diagnostic_report.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "main/file_test_support.hpp"
#include "support/fixed_documents_folder.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using file_testing::TempDir;
using testing::FixedDocumentsFolder;

std::string contents(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file stem holds this instant in nanoseconds, so 1700000000 seconds becomes 1700000000
// followed by nine zeros.
const auto kAt = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));

TEST(DiagnosticReport, SavesTheJsonAndThePageUnderOneStem) {
  TempDir tmp;
  const auto saved =
      save_diagnostic_report(FixedDocumentsFolder(tmp.path()), "{\"a\":1}", "<html></html>", kAt);
  ASSERT_TRUE(saved.ok()) << saved.error();
  const fs::path folder = tmp.path() / "ZelkOBD Reports";
  EXPECT_EQ(saved.value().json_path, (folder / "zelk-obd-1700000000000000000.json").string());
  EXPECT_EQ(saved.value().html_path, (folder / "zelk-obd-1700000000000000000.html").string());
  EXPECT_EQ(contents(saved.value().json_path), "{\"a\":1}");
  EXPECT_EQ(contents(saved.value().html_path), "<html></html>");
}

TEST(DiagnosticReport, NeverReplacesAFileAndLeavesNoHalfReport) {
  TempDir tmp;
  const fs::path folder = tmp.path() / "ZelkOBD Reports";
  fs::create_directories(folder);
  // The page of that instant exists already: the JSON written first is removed again.
  std::ofstream(folder / "zelk-obd-1700000000000000000.html") << "kept";
  const auto saved = save_diagnostic_report(FixedDocumentsFolder(tmp.path()), "{}", "new", kAt);
  EXPECT_FALSE(saved.ok());
  EXPECT_FALSE(fs::exists(folder / "zelk-obd-1700000000000000000.json"));
  EXPECT_EQ(contents(folder / "zelk-obd-1700000000000000000.html"), "kept");

  // Without a documents folder, or with JSON one byte over kLongestReport, the save is refused.
  EXPECT_FALSE(save_diagnostic_report(FixedDocumentsFolder(std::nullopt), "{}", "", kAt).ok());
  EXPECT_FALSE(save_diagnostic_report(FixedDocumentsFolder(tmp.path()),
                                      std::string(kLongestReport + 1, ' '), "", kAt)
                   .ok());
}

TEST(DiagnosticReport, AFullDiskLeavesNeitherFile) {
  TempDir tmp;
  // Past the file size limit the system sends SIGXFSZ, which would end the test process. When it
  // is ignored, the write fails with EFBIG instead.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  // The two-byte JSON fits in 64 bytes and the 1000-byte page does not, so the failure comes at
  // the page. Only the soft limit is lowered, so it can be raised again afterwards.
  small.rlim_cur = 64;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto saved =
      save_diagnostic_report(FixedDocumentsFolder(tmp.path()), "{}", std::string(1000, 'x'), kAt);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(saved.ok());
  // is_empty throws if the folder is missing, so this also shows that the folder was created.
  EXPECT_TRUE(fs::is_empty(tmp.path() / "ZelkOBD Reports"));
}

}  // namespace
}  // namespace zelk
