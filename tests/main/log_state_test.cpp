/*
 * Exercises LogState directly, without the command layer: handles write lines while start and stop
 * open and close files under a temporary documents folder. A handle can be taken at any time, and
 * its writes reach whichever file is open at that moment, or none. The tests check the returned
 * errors and the exact bytes on disk, including after a failed write. The last one streams lines
 * from a second thread while logging is switched on and off.
 */
#include "main/connection/log_state.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "main/file_test_support.hpp"
#include "support/fixed_documents_folder.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using file_testing::files_in;
using file_testing::read_file;
using file_testing::TempDir;
using testing::FixedDocumentsFolder;

class SerialLog : public ::testing::Test {
 protected:
  fs::path logs() const { return tmp.path() / "ZelkOBD Logs"; }

  TempDir tmp;
  FixedDocumentsFolder documents{tmp.path()};
  LogState state;
};

TEST_F(SerialLog, WritesEachLineWithOneLineFeedOnlyWhileOn) {
  const auto handle = state.handle();  // a reader takes its reference before logging starts
  // Writing while logging is off is not an error: the line is dropped and nullopt comes back, as
  // after the stop below.
  EXPECT_EQ(handle->write_line("before"), std::nullopt);

  const auto path = state.start(documents);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(fs::path(path.value()).parent_path(), logs());
  EXPECT_EQ(read_file(path.value()), "");  // starting with no port open gives an empty file

  EXPECT_EQ(handle->write_line("abc"), std::nullopt);
  // Only a line feed is added. A carriage return at the end of the line is kept, so the file shows
  // "\r\n" there.
  EXPECT_EQ(state.handle()->write_line("{\"v\":1}\r"), std::nullopt);
  state.stop();
  EXPECT_EQ(handle->write_line("after"), std::nullopt);
  EXPECT_EQ(read_file(path.value()), "abc\n{\"v\":1}\r\n");
}

TEST_F(SerialLog, StartWhileOnFailsAndKeepsTheOpenFile) {
  const auto first = state.start(documents);
  ASSERT_TRUE(first.ok()) << first.error();
  const auto second = state.start(documents);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "File logging is already active");
  state.handle()->write_line("still here");
  // The refused start neither replaced nor emptied the file, and the count below shows it created
  // no second one.
  EXPECT_EQ(read_file(first.value()), "still here\n");
  EXPECT_EQ(files_in(logs()).size(), 1u);
}

TEST_F(SerialLog, StopWhenOffSucceedsAndEachStartMakesANewFile) {
  state.stop();
  const auto first = state.start(documents);
  state.stop();
  state.stop();
  const auto second = state.start(documents);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(first.value(), second.value());
  state.handle()->write_line("x");
  EXPECT_EQ(read_file(first.value()), "");
  EXPECT_EQ(read_file(second.value()), "x\n");
}

TEST_F(SerialLog, UnknownDocumentsFolderLeavesLoggingOff) {
  const auto failed = state.start(FixedDocumentsFolder(std::nullopt));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "unknown path");
  // A failed start must not leave the state marked as on, or this one would be refused as already
  // active.
  EXPECT_TRUE(state.start(documents).ok());
}

TEST_F(SerialLog, FullDiskStopsLoggingWithOneErrorAndKeepsWholeLines) {
  // "abc" and its line feed take 4 of the 10 bytes, and "0123456789" needs 11 more, so that write
  // fails. "later" needs 6 and would fit exactly, so its absence from the file shows that logging
  // really went off and did not just skip one line.
  const auto report = file_testing::run_with_file_size_limit(10, [this] {
    const auto path = state.start(documents);
    if (!path.ok()) return nlohmann::json(path.error()).dump();
    nlohmann::json results = nlohmann::json::array();
    for (const char* line : {"abc", "0123456789", "later", "more"}) {
      // The error is reported once, by the write that failed; later writes return nullopt because
      // logging is off.
      const auto error = state.handle()->write_line(line);
      results.push_back(error ? nlohmann::json(*error) : nlohmann::json(nullptr));
    }
    return results.dump();
  });
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(nlohmann::json::parse(*report),
            nlohmann::json::parse(R"([null,"File logging stopped: File too large",null,null])"));
  const auto files = files_in(logs());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(read_file(files[0]), "abc\n");  // the half-written line was taken back
}

// One thread streams lines the way a reader does while logging is switched on and off:
// every file must hold whole lines, each line at most once, in order.
TEST_F(SerialLog, StopNeverCutsALine) {
  constexpr int kLines = 20000;
  const auto line_text = [](int i) {
    return "line " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 97), 'x');
  };
  std::atomic<int> written{0};
  std::atomic<bool> opened_once{false};
  std::thread reader([&] {
    const auto handle = state.handle();
    // Streaming begins once the log has been opened, so a fast writer cannot finish first.
    while (!opened_once.load()) std::this_thread::yield();
    for (int i = 0; i < kLines; ++i) {
      // This holds whether the log is open or not, as a dropped line is no error either.
      EXPECT_EQ(handle->write_line(line_text(i)), std::nullopt);
      written.store(i + 1);
    }
  });
  // Each round ends with a stop, so every start finds logging off and has to succeed.
  while (written.load() < kLines) {
    ASSERT_TRUE(state.start(documents).ok());
    opened_once.store(true);
    // Let some lines through before stopping again; bounded by the writer finishing.
    const int seen = written.load();
    while (written.load() < std::min(seen + 50, kLines)) std::this_thread::yield();
    state.stop();
  }
  reader.join();

  int last = -1;
  std::size_t logged = 0;
  for (const fs::path& file : files_in(logs())) {
    const std::string content = read_file(file);
    ASSERT_TRUE(content.empty() || content.back() == '\n') << file;
    std::size_t begin = 0;
    for (std::size_t end; (end = content.find('\n', begin)) != std::string::npos; begin = end + 1) {
      const std::string line = content.substr(begin, end - begin);
      const int index = std::stoi(line.substr(5));
      ASSERT_EQ(line, line_text(index));
      // The order must hold across files as well; numbers may be missing where logging was off.
      ASSERT_GT(index, last);
      last = index;
      ++logged;
    }
  }
  EXPECT_GT(logged, 0u);
}

}  // namespace
}  // namespace zelk
