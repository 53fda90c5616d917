/*
 * Drives the serial log and telemetry recording commands through a Router by name and JSON text,
 * then checks both the outcome and the files left on disk. The fixture installs both command sets
 * over one temporary documents folder, so a test starts with nothing recorded. A start command
 * returns the path of a new file, appends add one compact JSON line to the open recording, and
 * stop closes it. The last tests cover a file size limit reached halfway through an append, and
 * appends from one thread while another starts and stops recordings.
 */
#include "main/connection/serial_log_commands.hpp"
#include "main/recordings/telemetry_log_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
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

// The commands as the user interface calls them: by name, with JSON text.
class LogCommands : public ::testing::Test {
 protected:
  LogCommands() {
    EXPECT_TRUE(install_serial_log_commands(router, log, documents).ok());
    EXPECT_TRUE(install_telemetry_log_commands(router, recording, documents).ok());
  }

  CallOutcome call(std::string_view name, std::string_view args = "{}") {
    return router.call(name, args).value();
  }
  // The sample is pasted in as text, so its spacing, key order and escapes reach the command
  // exactly as the test wrote them.
  CallOutcome append(const std::string& sample_json) {
    return call("append_telemetry_log", R"({"sample":)" + sample_json + "}");
  }
  // The path a start command returned.
  fs::path started(std::string_view name) {
    const CallOutcome outcome = call(name);
    EXPECT_TRUE(outcome.ok) << outcome.body;
    // A successful body is JSON, here a quoted string, so it has to be parsed to get the bare
    // path. Failure bodies are plain text.
    return Json::parse(outcome.body).get<std::string>();
  }
  fs::path recordings() const { return tmp.path() / "Documents" / "ZelkOBD Recordings"; }

  // Members are built in this order: documents takes its folder from tmp, so tmp must come first.
  TempDir tmp;
  FixedDocumentsFolder documents{tmp.path() / "Documents"};
  LogState log;
  TelemetryLogState recording;
  Router router;
};

void expect_outcome(const CallOutcome& outcome, bool ok, const std::string& body) {
  EXPECT_EQ(outcome.ok, ok) << outcome.body;
  EXPECT_EQ(outcome.body, body);
}

TEST_F(LogCommands, SerialLogStartReturnsThePathAndStopAlwaysSucceeds) {
  expect_outcome(call("stop_serial_log"), true, "null");
  const fs::path path = started("start_serial_log");
  EXPECT_EQ(path.parent_path(), tmp.path() / "Documents" / "ZelkOBD Logs");
  EXPECT_TRUE(fs::exists(path));
  expect_outcome(call("start_serial_log"), false, "File logging is already active");
  expect_outcome(call("stop_serial_log"), true, "null");
}

TEST_F(LogCommands, RecordingLifecycle) {
  expect_outcome(call("stop_telemetry_log"), true, "null");
  expect_outcome(append("{}"), false, "No active telemetry recording");

  // Installing the commands, stopping and a refused append must not create the folder; only a
  // start does.
  EXPECT_FALSE(fs::exists(recordings()));
  const fs::path first = started("start_telemetry_log");
  EXPECT_EQ(first.parent_path(), recordings());  // the missing folder was created
  EXPECT_EQ(first.extension(), ".ndjson");
  expect_outcome(call("start_telemetry_log"), false, "A telemetry recording is already active");
  expect_outcome(append(R"({"n":1})"), true, "null");  // the first file is still open
  expect_outcome(call("stop_telemetry_log"), true, "null");
  expect_outcome(append(R"({"n":2})"), false, "No active telemetry recording");

  const fs::path second = started("start_telemetry_log");
  EXPECT_NE(first, second);
  // The number 1.0 is written as 1, as the file check below shows.
  expect_outcome(append(R"([1.0,"a"])"), true, "null");
  call("stop_telemetry_log");

  // The comparison is ordered, so files_in has to list the earlier recording first.
  EXPECT_EQ(files_in(recordings()), (std::vector<fs::path>{first, second}));
  EXPECT_EQ(read_file(first), "{\"n\":1}\n");
  EXPECT_EQ(read_file(second), "[1,\"a\"]\n");
}

TEST_F(LogCommands, SizeLimitCountsTheCompactLineWithoutItsLineFeed) {
  const fs::path path = started("start_telemetry_log");
  // {"a":"…"} is 8 bytes around the text; the spaces sent are not part of the line.
  const auto sample = [](std::size_t text_bytes) {
    // The text sent is 12 bytes longer than the x's, against 8 in compact form. A sample of 511992
    // x's is therefore sent as 512004 bytes but counts as 512000, which is just allowed.
    return R"({ "a" : ")" + std::string(text_bytes, 'x') + "\" }";
  };
  expect_outcome(append(sample(512000 - 8 + 1)), false, "Telemetry sample too large");
  // A refused sample must not leave even part of a line behind.
  EXPECT_EQ(fs::file_size(path), 0u);
  expect_outcome(append(sample(512000 - 8)), true, "null");
  // The 512000 bytes of the line plus its line feed.
  EXPECT_EQ(fs::file_size(path), 512001u);
  expect_outcome(append(sample(512000 - 8 + 1)), false, "Telemetry sample too large");
  expect_outcome(append(R"({"b":2})"), true, "null");  // a refusal leaves the recording open
  // {"b":2} is 7 bytes, and its line feed makes 8.
  EXPECT_EQ(fs::file_size(path), 512001u + 8u);
}

// Samples the quick text reader leaves to the full parser give the same line.
TEST_F(LogCommands, SamplesWithEscapesOrRepeatedKeysAreWrittenAsParsed) {
  const fs::path path = started("start_telemetry_log");
  // This makes 101 arrays inside one another, which must come back unchanged.
  const std::string nested = "[" + std::string(100, '[') + std::string(100, ']') + "]";
  expect_outcome(append(R"({"b":1,"a":"x\"y\u00e9","b":2})"), true, "null");
  expect_outcome(append(nested), true, "null");
  EXPECT_EQ(read_file(path), R"({"a":"x\"yé","b":2})" + std::string("\n") + nested + "\n");
}

// Sorting applies at every depth, while array elements keep their order. The numbers check the
// formatting too: 10.0 becomes 10, 812.5 keeps its fraction, and 3197591552, which does not fit a
// signed 32-bit integer, must not change.
TEST_F(LogCommands, MembersSentInAnyOrderAreWrittenSorted) {
  const fs::path path = started("start_telemetry_log");
  const std::string sample = R"({
    "timestamp_ms": 1700000000000, "schema_version": 1, "location": null,
    "health": {"has_fix": false},
    "extras": {"source": "lomex-obd", "obd": {
        "updates": [{"value": 812.5, "sequence": 1, "pid": 12, "key": "rpm", "ecu": 2024}],
        "supported": [{"page": 0, "mask": 3197591552, "ecu": 2024}],
        "status": {"type": "status", "v": 1, "paused": false},
        "schema_version": 1, "priority_hz": 10.0, "poll_interval_ms": 100,
        "firmware": "1.4.2", "dropped_updates": 0, "device_uuid": "0a1b", "channels": []},
      "app": "desktop"},
    "device_uuid": "0a1b"})";
  expect_outcome(append(sample), true, "null");
  EXPECT_EQ(read_file(path),
            R"({"device_uuid":"0a1b","extras":{"app":"desktop","obd":{"channels":[],)"
            R"("device_uuid":"0a1b","dropped_updates":0,"firmware":"1.4.2",)"
            R"("poll_interval_ms":100,"priority_hz":10,"schema_version":1,)"
            R"("status":{"paused":false,"type":"status","v":1},)"
            R"("supported":[{"ecu":2024,"mask":3197591552,"page":0}],)"
            R"("updates":[{"ecu":2024,"key":"rpm","pid":12,"sequence":1,"value":812.5}]},)"
            R"("source":"lomex-obd"},"health":{"has_fix":false},"location":null,)"
            R"("schema_version":1,"timestamp_ms":1700000000000})"
            "\n");
}

TEST_F(LogCommands, FullDiskFailsTheAppendWithTheSystemTextAndKeepsRecording) {
  // With a limit of 20 bytes, {"n":1} and its line feed take 8, so the second sample's 36 bytes
  // cannot fit in the remaining 12. The third needs 8 and fits only if whatever part of the second
  // was written has been removed; otherwise the file would already be full.
  const auto report = file_testing::run_with_file_size_limit(20, [this] {
    Json results = Json::array();
    results.push_back(call("start_telemetry_log").ok);
    for (const char* sample :
         {R"({"n":1})", R"({"text":"longer than what is left"})", R"({"n":2})"}) {
      const CallOutcome outcome = append(sample);
      // A success body is JSON and is parsed to null; a failure body is plain text and is wrapped
      // as a JSON string instead, since parsing it would throw.
      results.push_back(outcome.ok ? Json::parse(outcome.body) : Json(outcome.body));
    }
    return results.dump();
  });
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(Json::parse(*report), Json::parse(R"([true,null,"File too large",null])"));
  const auto files = files_in(recordings());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(read_file(files[0]), "{\"n\":1}\n{\"n\":2}\n");
}

// Appends keep coming (as from overlapping timer ticks) while recordings start and stop: every
// line in every file is one whole sample.
TEST_F(LogCommands, StopNeverRacesAnAppend) {
  constexpr int kSamples = 3000;
  std::atomic<int> sent{0};
  // The first file is open before any append goes out, so at least one file holds samples
  // however the two threads are scheduled.
  call("start_telemetry_log");
  std::thread ticks([&] {
    for (int i = 0; i < kSamples; ++i) {
      // The padding length follows from i, so the check below can rebuild it and notice a line
      // that was cut or mixed with another. The outcome is ignored because samples sent between
      // two recordings are rightly refused.
      append(R"({"i":)" + std::to_string(i) + R"(,"pad":")" + std::string(i % 300, 'p') + "\"}");
      sent.store(i + 1);
    }
  });
  for (;;) {
    // Waits for up to 20 more appends before stopping. The cap at kSamples keeps the wait from
    // lasting forever once the other thread has finished.
    const int seen = sent.load();
    while (sent.load() < std::min(seen + 20, kSamples)) std::this_thread::yield();
    call("stop_telemetry_log");
    // Tested after the stop and before the next start, so the loop leaves with the recording
    // closed.
    if (sent.load() >= kSamples) break;
    call("start_telemetry_log");
  }
  ticks.join();

  // `last` carries over from file to file, so a sample that appears twice or out of order fails.
  // Gaps are fine, since samples sent while no recording was open are in no file.
  int last = -1;
  for (const fs::path& file : files_in(recordings())) {
    const std::string content = read_file(file);
    ASSERT_TRUE(content.empty() || content.back() == '\n') << file;
    std::size_t begin = 0;
    for (std::size_t end; (end = content.find('\n', begin)) != std::string::npos; begin = end + 1) {
      const Json sample = Json::parse(content.substr(begin, end - begin));
      const int i = sample.at("i").get<int>();
      ASSERT_EQ(sample.at("pad"), std::string(i % 300, 'p'));
      ASSERT_GT(i, last);
      last = i;
    }
  }
  // Without at least one logged sample the loops above would have checked nothing.
  EXPECT_GE(last, 0);
}

}  // namespace
}  // namespace zelk
