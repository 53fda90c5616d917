/*
 * Calls the recording commands by name with JSON text, as the page does, and checks the answers,
 * the error texts and the files left on disk. The fixture wires one Router to a Documents folder
 * in a temporary directory, a sink that keeps emitted events, an ExportTargets that turns a chosen
 * path into a token, and a clock the test moves. A test usually puts recordings in the folder,
 * calls a command and reads the outcome; an export also needs a token, which is good for one use.
 * Two later tests fork a child, because file-size limits and signals act on a whole process.
 */
#include "main/recordings/recording_commands.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "main/connection/serial_commands.hpp"
#include "main/file_test_support.hpp"
#include "main/recording_test_support.hpp"
#include "main/recordings/recording_listing.hpp"
#include "main/recordings/telemetry_log_commands.hpp"
#include "support/fixed_documents_folder.hpp"
#include "support/recording_sink.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using file_testing::files_in;
using file_testing::read_file;
using file_testing::TempDir;
using file_testing::write_file;
using recording_testing::channel;
using recording_testing::sample_line;
using recording_testing::value_update;
using testing::FixedDocumentsFolder;

// The commands as the page calls them, with a clock that moves only when asked for the time.
class RecordingCommands : public ::testing::Test {
 protected:
  RecordingCommands() {
    EXPECT_TRUE(install_recording_commands(router, documents, events, targets, [this] {
                  ++ticks;
                  // The hook runs inside the export's own time reading, which lets a test call
                  // another command while an export is under way. Both on_tick and step are looked
                  // up at each reading, so they can be set long after the commands were installed.
                  if (on_tick) on_tick(ticks);
                  clock += step;
                  return clock;
                }).ok());
  }

  // A command that fails still gives a CallOutcome here, with ok false and the plain error text as
  // its body.
  CallOutcome call(std::string_view name, const Json& args = Json::object()) {
    return router.call(name, args.dump()).value();
  }
  // For commands that must succeed: an error body is plain text, so the parse after the failed
  // check would fail on it too.
  Json answer(std::string_view name, const Json& args = Json::object()) {
    const CallOutcome outcome = call(name, args);
    EXPECT_TRUE(outcome.ok) << outcome.body;
    return Json::parse(outcome.body);
  }
  // As the save dialog's answer would: the page holds only the token.
  CallOutcome export_to(const std::string& name, const fs::path& path) {
    return export_parts({name}, path, "every_reading");
  }
  CallOutcome export_parts(const std::vector<std::string>& names, const fs::path& path,
                           const std::string& form) {
    // A fresh token is issued for every call, since a token is accepted only once.
    return call("export_recording_csv",
                {{"names", names}, {"token", targets.issue(path)}, {"form", form}});
  }
  // Has to match the folder the commands derive from the Documents folder. The fixture doesn't
  // create it, so a test can also see the state before the first recording.
  fs::path folder() const { return tmp.path() / "Documents" / "ZelkOBD Recordings"; }
  void record(const std::string& name, const std::string& content) {
    write_file(folder() / name, content);
  }
  // Returns the events of all exports since the fixture was built, not just the latest one. It
  // also checks that nothing but export progress was emitted.
  std::vector<Json> progress() const {
    std::vector<Json> seen;
    for (const auto& e : events.emitted()) {
      EXPECT_EQ(e.name, "recording-export-progress");
      seen.push_back(Json::parse(e.payload));
    }
    return seen;
  }

  // Must stay ahead of documents, whose initializer uses its path; members are built in the order
  // they are declared.
  TempDir tmp;
  FixedDocumentsFolder documents{tmp.path() / "Documents"};
  testing::RecordingSink events;
  ExportTargets targets;
  Router router;
  std::chrono::steady_clock::time_point clock;
  std::chrono::milliseconds step{0};
  // Runs on across exports and is never set back, so a hook that tests for a multiple of some
  // number fires at different lines in a second export.
  int ticks = 0;
  std::function<void(int)> on_tick;
};

void expect_failure(const CallOutcome& outcome, const std::string& text) {
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.body, text);
}

const std::string kName = "zelk-obd-1797366665000000000.ndjson";

TEST_F(RecordingCommands, ListsOnlyRecordingsNewestFirstWithTheirEnds) {
  EXPECT_EQ(answer("list_recordings"), Json::array());  // no folder yet

  // The numbers 9, 100, 10 and 11 tell number order from text order: newest first must give 100,
  // 11, 10, 9, while sorting the names as text would put 9 at the top. The two device names show
  // that the first sample's is the one listed.
  record("zelk-obd-9.ndjson", sample_line(1000, {}, "dev-a") + sample_line(4000, {}, "dev-b"));
  record("zelk-obd-100.ndjson",
         "garbage\n" + sample_line(5000) + sample_line(9000) + sample_line(9500).substr(0, 20));
  record("zelk-obd-10.ndjson", "not json\n[]\n");
  record("zelk-obd-11.ndjson", "");
  // From here on nothing may be listed: a foreign name, another extension, a symbolic link and a
  // directory. The last two have well-formed recording names, so the kind of file must be checked
  // as well as its name.
  record("notes.txt", sample_line(1));
  record("zelk-obd-12.csv", sample_line(1));
  write_file(tmp.path() / "elsewhere.ndjson", sample_line(1));
  fs::create_symlink(tmp.path() / "elsewhere.ndjson", folder() / "zelk-obd-13.ndjson");
  fs::create_directory(folder() / "zelk-obd-14.ndjson");

  const Json listed = answer("list_recordings");
  const auto entry = [](const std::string& name, std::uint64_t size, Json started, Json duration,
                        Json uuid, Json samples) {
    return Json{{"name", name},
                {"size_bytes", size},
                {"started_ms", started},
                {"duration_ms", duration},
                {"device_uuid", uuid},
                {"samples", samples},
                {"firmware", nullptr},
                {"adapter", nullptr},
                {"vehicle_name", nullptr},
                {"continues", nullptr},
                {"label", nullptr},
                {"label_unreadable", false}};
  };
  const std::string nine = sample_line(1000, {}, "dev-a") + sample_line(4000, {}, "dev-b");
  const std::string hundred =
      "garbage\n" + sample_line(5000) + sample_line(9000) + sample_line(9500).substr(0, 20);
  // For number 100 the garbage in front and the cut sample at 9500 are both left out, so it starts
  // at 5000, lasts 9000 - 5000 = 4000 and has 2 samples. Number 10 has 9 + 3 = 12 bytes but no
  // sample, so its times are null and its count is 0.
  EXPECT_EQ(listed, (Json{entry("zelk-obd-100.ndjson", hundred.size(), 5000, 4000, "dev-1", 2),
                          entry("zelk-obd-11.ndjson", 0, nullptr, nullptr, nullptr, 0),
                          entry("zelk-obd-10.ndjson", 12, nullptr, nullptr, nullptr, 0),
                          entry("zelk-obd-9.ndjson", nine.size(), 1000, 3000, "dev-a", 2)}));
}

// The vehicle, the interface, the adapter and the drive a part continues come from the first
// sample.
TEST_F(RecordingCommands, ListsTheVehicleTheInterfaceAndTheDriveItContinues) {
  Json first = Json::parse(sample_line(1000));
  first["extras"]["obd"]["firmware"] = "lomex 2.4";
  first["extras"]["drive"] = {{"adapter", "OBDII v1.5"},
                              {"vehicle_name", "Family estate"},
                              {"continues", "zelk-obd-1.ndjson"}};
  // The second sample differs only in the vehicle name, so the name in the listing shows which
  // sample was used.
  Json later = first;
  later["extras"]["drive"]["vehicle_name"] = "Renamed since";
  record("zelk-obd-2.ndjson", first.dump() + "\n" + later.dump() + "\n");
  const Json listed = answer("list_recordings").at(0);
  EXPECT_EQ(listed["firmware"], "lomex 2.4");
  EXPECT_EQ(listed["adapter"], "OBDII v1.5");
  EXPECT_EQ(listed["vehicle_name"], "Family estate");
  EXPECT_EQ(listed["continues"], "zelk-obd-1.ndjson");
}

TEST_F(RecordingCommands, ALongRecordingIsDescribedFromItsEndsAlone) {
  std::string content;
  for (int i = 0; i < 100; ++i) content += sample_line(1000 + i * 1000);
  content += "{\"broken\n";
  record(kName, content);
  // The second argument limits how much of the file's end is read. Two sample lines' worth is
  // enough to hold the broken last line and the whole sample before it, at 100000, which gives
  // 100000 - 1000 = 99000. It is far less than the 100 samples, so they can't be counted.
  auto listed = list_recordings(folder(), 2 * sample_line(1000).size());
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().size(), 1u);
  const Json& entry = listed.value()[0];
  EXPECT_EQ(entry["started_ms"], 1000);
  EXPECT_EQ(entry["duration_ms"], 99000);
  EXPECT_EQ(entry["samples"], nullptr);  // only known when the whole file was read
  EXPECT_EQ(entry["size_bytes"], content.size());
}

// The tail is looked at from its end back: a last sample behind more unreadable text than one
// block is still found, and one beyond the tail's bytes is not taken.
TEST_F(RecordingCommands, TheLastSampleIsFoundBehindAnyTextWithinTheTail) {
  std::string content = sample_line(1000) + sample_line(5000);
  // Adds 200 lines of 1000 bytes, so the sample at 5000 lies 200,000 bytes before the end. A tail
  // of 150,000 bytes stops short of it and the duration must be null, not guessed from the start;
  // the default tail reaches it and gives 5000 - 1000 = 4000.
  for (int i = 0; i < 200; ++i) content += std::string(999, 'x') + "\n";
  record(kName, content);
  const auto duration = [this](std::size_t end_bytes) {
    return list_recordings(folder(), end_bytes).value().at(0)["duration_ms"];
  };
  EXPECT_EQ(duration(kRecordingEndBytes), 4000);
  EXPECT_EQ(duration(150'000), nullptr);
}

// The list reads a sample's first and last times with the quick reader where it can, and
// must say what the full parser would of every line.
TEST_F(RecordingCommands, TheListReadsEveryFormOfSampleAsTheFullParserDoes) {
  struct Case {
    std::string line;
    Json started_ms;
    Json device_uuid;
    int samples = 1;
  };
  // The rules the quick reader must share with the parser: a time counts only as a JSON integer,
  // so 1000.0, 1e3 and "1000" leave it null though the line is still a sample; of two equal keys
  // the last wins; a device_uuid that isn't a string is null. Lines that aren't valid JSON objects
  // aren't samples, hence a count of 0.
  const std::vector<Case> cases = {
      {R"({"timestamp_ms":1000,"device_uuid":"dev-1"})", 1000, "dev-1"},
      {R"(  {"timestamp_ms":-5}  )", -5, nullptr},
      {R"({"timestamp_ms":1000.0})", nullptr, nullptr},
      {R"({"timestamp_ms":1e3})", nullptr, nullptr},
      {R"({"timestamp_ms":"1000"})", nullptr, nullptr},
      {R"({"timestamp_ms":1,"timestamp_ms":2})", 2, nullptr},
      {R"({"device_uuid":"a\"b","timestamp_ms":7})", 7, "a\"b"},
      {R"({"device_uuid":3,"timestamp_ms":7})", 7, nullptr},
      {R"([{"timestamp_ms":1}])", nullptr, nullptr, 0},
      {R"({"timestamp_ms":1,})", nullptr, nullptr, 0},
      {"{\"timestamp_ms\":1,\"x\":\"\xff\"}", nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    record(kName, c.line + "\n");
    const Json entry = list_recordings(folder()).value().at(0);
    EXPECT_EQ(entry["started_ms"], c.started_ms) << c.line;
    // The only sample is both first and last, so the duration is 0 whenever its time can be read.
    EXPECT_EQ(entry["duration_ms"], c.started_ms.is_null() ? Json(nullptr) : Json(0)) << c.line;
    EXPECT_EQ(entry["device_uuid"], c.device_uuid) << c.line;
    EXPECT_EQ(entry["samples"], c.samples) << c.line;
  }
}

// A listing keeps what it read of each file, and reads a file again when it changed: grown,
// replaced by another of the same size, given a label, or gone.
TEST_F(RecordingCommands, AListingAgainShowsEveryChangeToTheFolder) {
  record(kName, sample_line(1000) + sample_line(2000));
  const std::string other = "zelk-obd-1797366665000000001.ndjson";
  record(other, sample_line(7000));
  const auto listed = [this] { return answer("list_recordings"); };
  // Gives null for a name that isn't listed, which the last check uses to show that the removed
  // file is gone.
  const auto of = [](const Json& list, const std::string& name) {
    for (const Json& entry : list) {
      if (entry["name"] == name) return entry;
    }
    return Json(nullptr);
  };
  EXPECT_EQ(of(listed(), kName)["duration_ms"], 1000);

  record(kName, sample_line(1000) + sample_line(2000) + sample_line(4000));
  // Listed twice without a change in between, so the second answer must hold even if it comes from
  // what the first listing kept.
  EXPECT_EQ(of(listed(), kName)["duration_ms"], 3000);
  EXPECT_EQ(of(listed(), kName)["samples"], 3);
  const fs::path replacement = tmp.path() / "replacement";
  // All the times have four digits, so this text is exactly as long as the one it replaces. Size
  // alone can't show the change; the rename puts a different file under the same name.
  write_file(replacement, sample_line(3000) + sample_line(2000) + sample_line(4000));
  fs::rename(replacement, folder() / kName);
  EXPECT_EQ(of(listed(), kName)["started_ms"], 3000);
  // The label is a file of its own beside the recording, which itself doesn't change. A kept entry
  // must therefore not hide a label that appears later.
  write_file(folder() / "zelk-obd-1797366665000000000.label", "Coast road");
  EXPECT_EQ(of(listed(), kName)["label"], "Coast road");
  fs::remove(folder() / other);
  const Json last = listed();
  EXPECT_EQ(last.size(), 1u);
  EXPECT_EQ(of(last, other), nullptr);
}

TEST_F(RecordingCommands, ReadingAnswersWithTheChunkShape) {
  record(kName, sample_line(1000) + "oops\n" + sample_line(2000));
  const Json chunk = answer("read_recording", {{"name", kName}, {"offset", 0}});
  std::set<std::string> keys;
  for (const auto& item : chunk.items()) keys.insert(item.key());
  // Compares the whole key set, so a key added to or dropped from the answer fails here.
  EXPECT_EQ(keys,
            (std::set<std::string>{"done", "next_offset", "samples", "size_bytes", "skipped"}));
  ASSERT_EQ(chunk["samples"].size(), 2u);
  EXPECT_EQ(chunk["samples"][1], Json::parse(sample_line(2000)));
  EXPECT_EQ(chunk["skipped"], 1);
  EXPECT_EQ(chunk["done"], true);
}

TEST_F(RecordingCommands, OnlyBareRecordingNamesInsideTheFolderAreReached) {
  record(kName, sample_line(1000));
  // Real files are placed at the spots the bad names lead to, so a refusal comes from the name
  // itself and not from a missing file.
  write_file(tmp.path() / "Documents" / kName, sample_line(1000));
  write_file(tmp.path() / "outside.ndjson", sample_line(1000));
  fs::create_symlink(tmp.path() / "outside.ndjson", folder() / "zelk-obd-42.ndjson");
  const fs::path target = tmp.path() / "out.csv";
  // The link zelk-obd-42 has a valid name and is refused for being a link; zelk-obd-042 is refused
  // for its leading zero. A well-formed name with no file behind it gets the other text,
  // "Recording not found", below.
  for (const std::string& name : std::vector<std::string>{
           "../" + kName, "./" + kName, "..", "/", (folder() / kName).string(), "sub/" + kName,
           kName + "/", "zelk-obd-42.ndjson", "zelk-obd-042.ndjson", "x.ndjson"}) {
    expect_failure(call("read_recording", {{"name", name}, {"offset", 0}}),
                   "Not a recording: " + name);
    expect_failure(export_to(name, target), "Not a recording: " + name);
  }
  expect_failure(call("read_recording", {{"name", "zelk-obd-43.ndjson"}, {"offset", 0}}),
                 "Recording not found: zelk-obd-43.ndjson");
  expect_failure(export_to("zelk-obd-43.ndjson", target),
                 "Recording not found: zelk-obd-43.ndjson");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(RecordingCommands, WithoutADocumentsFolderEveryCommandSaysSo) {
  FixedDocumentsFolder none{std::nullopt};
  Router bare;
  // Installed without a clock, unlike in the fixture. The arguments below are all well-formed, so
  // the missing folder is what each command must report.
  ASSERT_TRUE(install_recording_commands(bare, none, events, targets).ok());
  for (const auto& [name, args] : std::vector<std::pair<const char*, Json>>{
           {"list_recordings", Json::object()},
           {"list_recording_page", {{"offset", 0}, {"limit", 50}}},
           {"read_recording", {{"name", kName}, {"offset", 0}}},
           {"export_recording_csv",
            {{"names", {kName}},
             {"token", targets.issue("/tmp/x.csv")},
             {"form", "every_reading"}}}}) {
    const auto outcome = bare.call(name, args.dump()).value();
    EXPECT_FALSE(outcome.ok) << name;
    EXPECT_EQ(outcome.body, "unknown path") << name;
  }
}

TEST_F(RecordingCommands, TheOffsetIsAWholeNumberThePageCanHold) {
  record(kName, sample_line(1000));
  const std::string refused =
      "invalid arguments for command read_recording: key offset must be an integer from 0 to "
      "2^53-1";
  // The last value is 2^53, one above the largest integer a JavaScript number holds without gaps.
  // The largest accepted one, 2^53 - 1, lies far past the end of this file and is simply answered
  // with done.
  for (const Json& offset :
       {Json(-1), Json(1.5), Json("0"), Json(nullptr), Json(9007199254740992u)}) {
    expect_failure(call("read_recording", {{"name", kName}, {"offset", offset}}), refused);
  }
  EXPECT_EQ(answer("read_recording", {{"name", kName}, {"offset", 9007199254740991u}})["done"],
            true);
}

TEST_F(RecordingCommands, ExportWritesOneCsvRowPerUpdateAndTellsItsProgress) {
  // The channels and the updates of the first sample are listed in opposite orders, and the
  // expected rows follow the updates. The second sample has no update and adds no row. The object
  // that isn't a sample and the cut last line are the 2 skipped.
  const std::string content =
      sample_line(1797366665000,
                  {channel(0x7E8, 12, "rpm", 812.5, 1797366664950),
                   channel(0x7E9, 5, "coolant", 88, 1797366664000)},
                  "dev-1",
                  {value_update(0x7E9, 5, "coolant", 88, 1797366664000),
                   value_update(0x7E8, 12, "rpm", 812.5, 1797366664950)}) +
      "{\"not\":\"a sample\"}\n" + sample_line(1797366666000) +
      sample_line(1797366667000, {channel(0x7E8, 13, "speed", 0, 1797366666990)}, "dev-1",
                  {value_update(0x7E8, 13, "speed", 0, 1797366666990)}) +
      "{\"cut";
  record(kName, content);
  const fs::path target = tmp.path() / "exports" / "drive.csv";
  // The export doesn't create missing folders; a target in one fails.
  fs::create_directories(target.parent_path());

  const CallOutcome outcome = export_to(kName, target);
  ASSERT_TRUE(outcome.ok) << outcome.body;
  EXPECT_EQ(Json::parse(outcome.body), (Json{{"rows", 3}, {"skipped", 2}}));
  // Each row carries the time of the reading, such as 1797366664950, and not the 1797366665000 of
  // the sample that holds it. The pid is written as two hex digits, so 12 becomes 0C.
  EXPECT_EQ(
      read_file(target),
      "time,time_ms,ecu,pid,key,name,unit,value,raw,source\r\n"
      "2026-12-15T20:31:04.000Z,1797366664000,7E9,05,coolant,Coolant temperature,rpm,88,,obd\r\n"
      "2026-12-15T20:31:04.950Z,1797366664950,7E8,0C,rpm,Engine speed,rpm,812.5,,obd\r\n"
      "2026-12-15T20:31:06.990Z,1797366666990,7E8,0D,speed,Vehicle speed,rpm,0,,obd\r\n");
  // Also shows that the part file used while writing is gone.
  EXPECT_EQ(files_in(target.parent_path()), std::vector<fs::path>{target});

  const std::vector<Json> told = progress();
  ASSERT_EQ(told.size(), 2u);  // the clock did not move: the start and the end only
  EXPECT_EQ(
      told.front(),
      (Json{{"name", kName}, {"bytes_done", 0}, {"bytes_total", content.size()}, {"rows", 0}}));
  EXPECT_EQ(told.back(), (Json{{"name", kName},
                               {"bytes_done", content.size()},
                               {"bytes_total", content.size()},
                               {"rows", 3}}));
}

// A drive split by an unplug is exported as one, in either form.
TEST_F(RecordingCommands, ADriveOfTwoFilesExportsAsOneInEitherForm) {
  const std::string second = "zelk-obd-44.ndjson";
  record(kName, sample_line(1000, {channel(0x7E8, 12, "rpm", 800, 900)}, "dev-1",
                            {value_update(0x7E8, 12, "rpm", 800, 900)}));
  record(second, sample_line(5000, {channel(0x7E8, 12, "rpm", 900, 4500)}, "dev-1",
                             {value_update(0x7E8, 12, "rpm", 900, 4500)}));
  const fs::path target = tmp.path() / "drive.csv";

  const CallOutcome every = export_parts({kName, second}, target, "every_reading");
  ASSERT_TRUE(every.ok) << every.body;
  EXPECT_EQ(Json::parse(every.body), (Json{{"rows", 2}, {"skipped", 0}}));
  EXPECT_EQ(read_file(target),
            "time,time_ms,ecu,pid,key,name,unit,value,raw,source\r\n"
            "1970-01-01T00:00:00.900Z,900,7E8,0C,rpm,Engine speed,rpm,800,,obd\r\n"
            "1970-01-01T00:00:04.500Z,4500,7E8,0C,rpm,Engine speed,rpm,900,,obd\r\n");

  const CallOutcome wide = export_parts({kName, second}, target, "one_row_per_second");
  ASSERT_TRUE(wide.ok) << wide.body;
  // The rows stand at 1000 and 5000, the samples' times, where the other form has the readings'
  // 900 and 4500. The seconds in between get no row.
  EXPECT_EQ(read_file(target),
            "time,rpm (rpm)\r\n"
            "1970-01-01T00:00:01.000Z,800\r\n"
            "1970-01-01T00:00:05.000Z,900\r\n");
  // In this form the total is twice the combined size of both files, whereas the form with every
  // reading counts a file's bytes once.
  EXPECT_EQ(progress().back()["bytes_total"],
            2 * (fs::file_size(folder() / kName) + fs::file_size(folder() / second)));

  expect_failure(export_parts({kName}, target, "sideways"), "Unknown CSV form: sideways");
  expect_failure(export_parts({}, target, "every_reading"), "names must list 1 to 64 recordings");
  // One bad name in the list refuses the whole export, although the first name is good.
  expect_failure(export_parts({kName, "../x"}, target, "every_reading"), "Not a recording: ../x");
}

TEST_F(RecordingCommands, ProgressIsToldAtMostTenTimesASecond) {
  std::string content;
  for (int i = 0; i < 20; ++i) {
    content += sample_line(1000 + i, {channel(0x7E8, 12, "rpm", i, i)}, "dev-1",
                           {value_update(0x7E8, 12, "rpm", i, i)});
  }
  record(kName, content);
  struct Case {
    int step_ms;
    std::size_t events;
  };
  // One time reading per line: 20 lines at the step, plus the start and the end.
  for (const Case& c : std::vector<Case>{{0, 2}, {20, 2 + 4}, {50, 2 + 10}, {100, 2 + 20}}) {
    const std::size_t before = events.count();
    step = std::chrono::milliseconds(c.step_ms);
    ASSERT_TRUE(export_to(kName, tmp.path() / "out.csv").ok);
    EXPECT_EQ(events.count() - before, c.events) << c.step_ms << " ms";
  }
  std::uint64_t done = 0;
  for (const Json& p : progress()) {
    // The list holds four exports in a row, and zero bytes done marks the start of the next, so
    // the check for growth starts over there.
    if (p["bytes_done"] == 0) done = 0;
    EXPECT_GE(p["bytes_done"].get<std::uint64_t>(), done);
    done = p["bytes_done"];
  }
}

TEST_F(RecordingCommands, ACancelledExportLeavesNothingBehind) {
  std::string content;
  for (int i = 0; i < 50; ++i) {
    content += sample_line(1000 + i, {channel(0x7E8, 12, "rpm", i, i)}, "dev-1",
                           {value_update(0x7E8, 12, "rpm", i, i)});
  }
  record(kName, content);
  const fs::path out = tmp.path() / "out";
  fs::create_directories(out);
  write_file(out / "kept.csv", "an earlier export\r\n");

  on_tick = [this](int tick) {
    // With 50 lines to an export, every export meets a multiple of ten, wherever the running count
    // stands when it begins. The cancel arrives in the middle of the writing.
    if (tick % 10 == 0) {
      EXPECT_TRUE(call("cancel_recording_export").ok);
    }
  };
  expect_failure(export_to(kName, out / "new.csv"), "Export cancelled");
  expect_failure(export_to(kName, out / "kept.csv"), "Export cancelled");
  EXPECT_EQ(files_in(out), std::vector<fs::path>{out / "kept.csv"});
  // The earlier file must be whole after the cancel, so an export may not touch its target before
  // it has finished.
  EXPECT_EQ(read_file(out / "kept.csv"), "an earlier export\r\n");
}

TEST_F(RecordingCommands, ACancelWithNoExportRunningReachesNoLaterExport) {
  record(kName, sample_line(1000, {channel(0x7E8, 12, "rpm", 1, 1)}, "dev-1",
                            {value_update(0x7E8, 12, "rpm", 1, 1)}));
  // Accepted with nothing to cancel, but the request must not be remembered, or the export below
  // would end at once.
  EXPECT_TRUE(call("cancel_recording_export").ok);
  const CallOutcome outcome = export_to(kName, tmp.path() / "out.csv");
  ASSERT_TRUE(outcome.ok) << outcome.body;
  EXPECT_EQ(Json::parse(outcome.body)["rows"], 1);
}

TEST_F(RecordingCommands, AFailedExportLeavesNothingBehind) {
  std::string content;
  for (int i = 0; i < 50; ++i) {
    content += sample_line(1000 + i, {channel(0x7E8, 12, "rpm", i, i)}, "dev-1",
                           {value_update(0x7E8, 12, "rpm", i, i)});
  }
  record(kName, content);
  const fs::path out = tmp.path() / "out";
  fs::create_directories(out);

  expect_failure(export_to(kName, out / "missing" / "x.csv"), "No such file or directory");
  expect_failure(export_to(kName, "relative.csv"),
                 "Cannot export to relative.csv: not an absolute file path");
  expect_failure(export_to(kName, folder() / kName), kExportIntoRecordingsText);
  // The hard link lies outside the recordings folder, so the folder rule doesn't catch it. Only
  // comparing the files themselves shows that the target is the recording being read.
  fs::create_hard_link(folder() / kName, tmp.path() / "same.csv");
  expect_failure(export_to(kName, tmp.path() / "same.csv"),
                 "Cannot export a recording onto itself");
  EXPECT_EQ(read_file(folder() / kName), content);

  // A disk that fills up part-way.
  const auto report = file_testing::run_with_file_size_limit(200, [&] {
    const CallOutcome outcome = export_to(kName, out / "full.csv");
    return std::string(outcome.ok ? "ok" : "failed: ") + outcome.body;
  });
  ASSERT_TRUE(report);
  EXPECT_EQ(*report, "failed: File too large");
  EXPECT_TRUE(files_in(out).empty());
}

// The page once named any path: a recording replaced by 85 bytes, a shell's start-up file
// rewritten. Now it names only what the save dialog chose, once, and never a program folder.
TEST_F(RecordingCommands, TheExportWritesOnlyWhereTheDialogChoseOnce) {
  record(kName, sample_line(1000, {channel(0x7E8, 12, "rpm", 1, 1)}));
  const fs::path out = tmp.path() / "out.csv";
  const std::string token = targets.issue(out);
  EXPECT_EQ(token.size(), 32u);
  // Two choices of the same path get different tokens, so using one doesn't use up the other.
  EXPECT_NE(token, targets.issue(out));

  const Json by_path = {{"names", {kName}}, {"path", out.string()}, {"form", "every_reading"}};
  expect_failure(call("export_recording_csv", by_path),
                 "invalid arguments for command export_recording_csv: missing required key token");
  // A made-up token is refused with the same text as a used one below.
  expect_failure(call("export_recording_csv",
                      {{"names", {kName}}, {"token", "0123"}, {"form", "every_reading"}}),
                 kExportTargetUnknownText);
  EXPECT_FALSE(fs::exists(out));
  ASSERT_TRUE(call("export_recording_csv",
                   {{"names", {kName}}, {"token", token}, {"form", "every_reading"}})
                  .ok);
  EXPECT_TRUE(fs::exists(out));
  expect_failure(call("export_recording_csv",
                      {{"names", {kName}}, {"token", token}, {"form", "every_reading"}}),
                 kExportTargetUnknownText);

  const fs::path logs = tmp.path() / "Documents" / "ZelkOBD Logs";
  fs::create_directories(logs);
  write_file(logs / "zelk-obd-1.log", "a log\n");
  expect_failure(export_to(kName, folder() / "zelk-obd-2.ndjson"), kExportIntoRecordingsText);
  // The two roundabout ways into the folder, through ".." here and through a linked directory
  // below, must be resolved before the target is compared with it.
  expect_failure(export_to(kName, folder() / ".." / "ZelkOBD Recordings" / "x.csv"),
                 kExportIntoRecordingsText);
  expect_failure(export_to(kName, logs / "zelk-obd-1.log"), kExportIntoLogsText);
  fs::create_directory_symlink(folder(), tmp.path() / "linked");
  expect_failure(export_to(kName, tmp.path() / "linked" / "x.csv"), kExportIntoRecordingsText);
  EXPECT_EQ(read_file(logs / "zelk-obd-1.log"), "a log\n");
  // The refused exports must not have left a part file among the recordings either.
  EXPECT_EQ(files_in(folder()), std::vector<fs::path>{folder() / kName});
}

// Unused choices are let go oldest first, so a page asking again and again holds no memory.
TEST(ExportTargetsBound, TheOldestUnusedChoiceGoesFirst) {
  ExportTargets targets;
  const std::string first = targets.issue("/tmp/first.csv");
  std::string last;
  // Together with the first, one more choice than may wait is issued, so exactly the oldest has to
  // go and the newest must still work.
  for (std::size_t i = 0; i < ExportTargets::kMaxWaiting; ++i) last = targets.issue("/tmp/x.csv");
  EXPECT_FALSE(targets.take(first));
  EXPECT_EQ(targets.take(last), fs::path("/tmp/x.csv"));
}

// Stands in for the save dialog: it returns the preset answer, where an empty one means no file
// was chosen, and keeps the suggestions and titles it was given.
class AnsweringChooser final : public SaveFileChooser {
 public:
  Result<std::optional<std::string>> choose(const std::string& suggested,
                                            const std::string& title) override {
    asked.push_back(suggested);
    titles.push_back(title);
    return answer;
  }
  std::optional<std::string> answer;
  std::vector<std::string> asked;
  std::vector<std::string> titles;
};

TEST(ExportDialogCommand, AnswersATokenAndThePathToShowOrNull) {
  Router router;
  ExportTargets targets;
  AnsweringChooser chooser;
  ASSERT_TRUE(install_export_dialog_command(router, chooser, targets).ok());
  const auto ask = [&router] {
    return router.call("choose_export_file", R"({"suggested_name":"a.csv","kind":"recording"})")
        .value();
  };
  EXPECT_EQ(ask().body, "null");
  chooser.answer = "/home/driver/Documents/a.csv";
  const Json chosen = Json::parse(ask().body);
  EXPECT_EQ(chosen["path"], "/home/driver/Documents/a.csv");
  // Taking the token gives back the chosen path, which ties the token in the answer to the
  // dialog's choice and not to anything the page sent.
  EXPECT_EQ(targets.take(chosen["token"].get<std::string>()), fs::path(*chooser.answer));
  EXPECT_EQ(chooser.asked, (std::vector<std::string>{"a.csv", "a.csv"}));
  // The page's suggestion reaches the dialog only as a plain name.
  static_cast<void>(router.call(
      "choose_export_file",
      R"({"suggested_name":"../.config/autostart/zelk-evil.desktop","kind":"console"})"));
  // The folders in front are dropped, and a console export gets .txt added when the name doesn't
  // end in it, so the name no longer ends in .desktop.
  EXPECT_EQ(chooser.asked.back(), "zelk-evil.desktop.txt");
  // The dialog is headed by what the page exports.
  EXPECT_EQ(chooser.titles,
            (std::vector<std::string>{"Export recording as CSV", "Export recording as CSV",
                                      "Save console lines as text"}));
}

TEST_F(RecordingCommands, AReplacedFileKeepsItsPermissionBits) {
  record(kName, sample_line(1000, {channel(0x7E8, 12, "rpm", 1, 1)}));
  const fs::path kept = tmp.path() / "private.csv";
  write_file(kept, "old\r\n");
  // The export writes to a separate part file, so the old file's bits have to be carried over on
  // purpose; otherwise a private file could become readable by others.
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(export_to(kName, kept).ok);
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(read_file(kept), "old\r\n");
}

// The file being written once took the target's name and grew it by some twenty bytes.
TEST_F(RecordingCommands, ATargetNameAtTheNameLimitCanBeWritten) {
  record(kName, sample_line(1000, {channel(0x7E8, 12, "rpm", 1, 1)}));
  // 251 letters and the 4 of ".csv" make 255 bytes, the usual limit for one name on Linux. A part
  // file named after the target would go over it, so its name must not depend on the target's.
  const fs::path longest = tmp.path() / (std::string(255 - 4, 'n') + ".csv");
  const CallOutcome outcome = export_to(kName, longest);
  ASSERT_TRUE(outcome.ok) << outcome.body;
  EXPECT_EQ(files_in(tmp.path()), std::vector<fs::path>{longest});
}

// An export killed part-way leaves its part file; the next export into that folder removes it,
// but never the part file of an export still writing (which holds its lock).
TEST_F(RecordingCommands, APartLeftByAKilledExportGoesWithTheNextExportThere) {
  std::string content;
  for (int i = 0; i < 200; ++i) {
    content += sample_line(1000 + i, {channel(0x7E8, 12, "rpm", i, i)}, "dev-1",
                           {value_update(0x7E8, 12, "rpm", i, 1000 + i)});
  }
  record(kName, content);
  const fs::path out = tmp.path() / "out";
  fs::create_directories(out);
  // Issued before the fork so that the child has it in its copy of targets.
  const std::string token = targets.issue(out / "killed.csv");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The default action of SIGXFSZ: the process ends mid-write, as with SIGKILL.
    std::signal(SIGXFSZ, SIG_DFL);
    // 200 rows are well over 4096 bytes, so the limit is hit in the middle of the export. The
    // recording is already on disk by then and isn't affected.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    static_cast<void>(
        router.call("export_recording_csv",
                    Json{{"names", {kName}}, {"token", token}, {"form", "every_reading"}}.dump()));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that got through the export would have left by _exit and be caught here, so the part
  // file checked next really comes from a killed process.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  const std::vector<fs::path> left = files_in(out);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].filename().string().rfind(".zelk-obd-export-", 0), 0u) << left[0];

  const fs::path busy = out / ".zelk-obd-export-1-1.part";
  write_file(busy, "being written");
  // The lock lasts as long as this descriptor, so it must stay open until the export below is
  // done. An flock belongs to the open file, not the process, so it also blocks an export running
  // in this same process.
  const UniqueFd held(::open(busy.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
  ASSERT_TRUE(export_to(kName, out / "next.csv").ok);
  // The killed export's part is gone, while the locked one stays beside the new file.
  EXPECT_EQ(files_in(out), (std::vector<fs::path>{busy, out / "next.csv"}));
}

// Without the signal's default, a file-size limit is a failed write and the program goes on.
TEST(ProgramBinary, AFileSizeLimitDoesNotEndTheProgram) {
  const fs::path binary =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "zelkobd";
  if (!fs::exists(binary)) GTEST_SKIP() << "built without the desktop program";
  file_testing::TempDir tmp;
  const fs::path out = tmp.path() / "help.txt";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The copy made by dup2 doesn't inherit close-on-exec, so standard output stays open in the
    // new program while fd itself is closed.
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(90);
    // Set in the child only and kept across execl, so the started program meets the limit as soon
    // as its help text passes 16 bytes.
    const rlimit limit{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::execl(binary.c_str(), binary.c_str(), "--help", static_cast<char*>(nullptr));
    ::_exit(91);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_LE(fs::file_size(out), 16u);
}

TEST_F(RecordingCommands, NothingWaitsBehindAnExportButTheNextExport) {
  TelemetryLogState recording;
  // Installed on the same router so that append_telemetry_log has a family to compare.
  ASSERT_TRUE(install_telemetry_log_commands(router, recording, documents).ok());
  const auto family = [this](const char* name) { return std::string(*router.family(name)); };
  EXPECT_EQ(family("list_recordings"), family("read_recording"));
  // A set keeps equal names once, so a size of 5 means no two of these share a family. A running
  // export then can't hold up reading, logging, the serial commands or, above all, its own cancel.
  const std::set<std::string> apart = {family("read_recording"), family("export_recording_csv"),
                                       family("cancel_recording_export"),
                                       family("append_telemetry_log"), kSerialFamily};
  EXPECT_EQ(apart.size(), 5u);
}

}  // namespace
}  // namespace zelk
