#include "main/recordings/recording_file_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/file_test_support.hpp"
#include "main/recording_test_support.hpp"
#include "main/recordings/recording_listing.hpp"
#include "support/fixed_documents_folder.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using file_testing::read_file;
using file_testing::TempDir;
using file_testing::write_file;
using recording_testing::sample_line;

// The desktop's trash as a folder of its own; the file manager as a list of what it was asked.
class FolderTrash final : public DesktopFiles {
 public:
  explicit FolderTrash(fs::path folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
  }
  Status trash(const fs::path& file) override {
    fs::rename(file, folder_ / file.filename());
    return ok_status();
  }
  Status open_folder(const fs::path& folder) override {
    asked.push_back("open " + folder.string());
    return ok_status();
  }
  Status show_file(const fs::path& file) override {
    asked.push_back("show " + file.string());
    return ok_status();
  }
  std::vector<std::string> asked;

 private:
  fs::path folder_;
};

const std::string kName = "zelk-obd-1797366665000000000.ndjson";
const std::string kLabel = "zelk-obd-1797366665000000000.label";

class RecordingFileCommands : public ::testing::Test {
 protected:
  RecordingFileCommands() {
    EXPECT_TRUE(install_recording_file_commands(router, documents, desktop, recording).ok());
    write_file(folder() / kName, sample_line(1000));
  }
  fs::path folder() const { return tmp.path() / "Documents" / "ZelkOBD Recordings"; }
  CallOutcome call(std::string_view name, const Json& args) {
    return router.call(name, args.dump()).value();
  }
  CallOutcome rename(const std::string& label) {
    return call("rename_recording", {{"name", kName}, {"label", label}});
  }
  Json listed() { return list_recordings(folder()).value().at(0); }

  TempDir tmp;
  testing::FixedDocumentsFolder documents{tmp.path() / "Documents"};
  FolderTrash desktop{tmp.path() / "Trash"};
  TelemetryLogState recording;
  Router router;
};

TEST_F(RecordingFileCommands, ARenameKeepsALabelBesideTheFile) {
  EXPECT_TRUE(rename("  Sunday drive, A40  ").ok);
  EXPECT_EQ(read_file(folder() / kLabel), "Sunday drive, A40");
  EXPECT_EQ(listed()["label"], "Sunday drive, A40");
  EXPECT_EQ(listed()["name"], kName);
  EXPECT_TRUE(rename("Monday").ok);
  EXPECT_EQ(listed()["label"], "Monday");
  // An empty name gives the recording its own back.
  EXPECT_TRUE(rename(" ").ok);
  EXPECT_FALSE(fs::exists(folder() / kLabel));
  EXPECT_EQ(listed()["label"], nullptr);

  struct Case {
    Json args;
    std::string text;
  };
  const std::vector<Case> refused = {
      {{{"name", kName}, {"label", std::string(201, 'x')}},
       "A name for a recording can have at most 200 bytes"},
      {{{"name", kName}, {"label", "two\nlines"}}, "A name for a recording is one line of text"},
      {{{"name", "../" + kName}, {"label", "x"}}, "Not a recording: ../" + kName},
      {{{"name", "zelk-obd-5.ndjson"}, {"label", "x"}}, "Recording not found: zelk-obd-5.ndjson"},
  };
  for (const Case& c : refused) {
    const CallOutcome outcome = call("rename_recording", c.args);
    EXPECT_FALSE(outcome.ok) << c.args;
    EXPECT_EQ(outcome.body, c.text);
  }
  EXPECT_FALSE(fs::exists(folder() / kLabel));
}

// A pipe planted where a label is written first once held the rename, and every list and read
// behind it, until something opened the pipe. A replaced label keeps its permission bits.
TEST_F(RecordingFileCommands, APlantedPipeHoldsNoRenameAndALabelKeepsItsMode) {
  const fs::path pipe = folder() / ("." + kLabel + ".part");
  file_testing::plant_fifo(pipe);
  CallOutcome outcome{false, ""};
  ASSERT_TRUE(file_testing::finishes_past_fifo(pipe, [&] { outcome = rename("Sunday"); }));
  EXPECT_TRUE(outcome.ok) << outcome.body;
  EXPECT_EQ(read_file(folder() / kLabel), "Sunday");

  fs::permissions(folder() / kLabel, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(rename("Monday").ok);
  EXPECT_EQ(read_file(folder() / kLabel), "Monday");
  EXPECT_EQ(fs::status(folder() / kLabel).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A pipe in the label's own place is a label that cannot be read, never waited on.
  fs::remove(folder() / kLabel);
  file_testing::plant_fifo(folder() / kLabel);
  ASSERT_TRUE(file_testing::finishes_past_fifo(folder() / kLabel, [&] { outcome = rename("x"); }));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.body,
            "The name kept for " + kName + " cannot be read (not a label); it was left as it is");
}

// The file being recorded to stays where it is: writing would go on in the trash, and the path
// the window shows would be gone. Once the recording stops it can go.
TEST_F(RecordingFileCommands, TheRecordingBeingWrittenIsNotTrashed) {
  const auto started = recording.start(documents);
  ASSERT_TRUE(started.ok()) << started.error();
  const std::string writing = fs::path(started.value()).filename().string();
  ASSERT_TRUE(recording.append_text(R"({"t":1})").ok());
  const CallOutcome refused = call("trash_recording", {{"name", writing}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.body, kTrashWhileRecordingText);
  EXPECT_TRUE(fs::exists(folder() / writing));
  EXPECT_TRUE(call("trash_recording", {{"name", kName}}).ok);
  recording.stop();
  EXPECT_TRUE(call("trash_recording", {{"name", writing}}).ok);
  EXPECT_EQ(read_file(tmp.path() / "Trash" / writing), "{\"t\":1}\n");
}

// A label that cannot be read is left as it is: it is shown as unreadable, a rename does not
// overwrite it, and a delete moves it to the trash with the recording.
TEST_F(RecordingFileCommands, AStoredLabelThatCannotBeReadIsNeverOverwritten) {
  const std::vector<std::string> unreadable = {std::string(300, 'x'), "\xff\xfe", "tab\tinside",
                                               ""};
  for (const std::string& stored : unreadable) {
    write_file(folder() / kLabel, stored);
    EXPECT_EQ(listed()["label"], nullptr);
    EXPECT_EQ(listed()["label_unreadable"], true);
    const CallOutcome outcome = rename("New name");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.body,
              "The name kept for " + kName + " cannot be read (not a label); it was left as it is");
    EXPECT_EQ(read_file(folder() / kLabel), stored);
  }
  EXPECT_TRUE(call("trash_recording", {{"name", kName}}).ok);
  EXPECT_FALSE(fs::exists(folder() / kName));
  EXPECT_FALSE(fs::exists(folder() / kLabel));
  EXPECT_EQ(read_file(tmp.path() / "Trash" / kLabel), "");
  EXPECT_EQ(read_file(tmp.path() / "Trash" / kName), sample_line(1000));
}

TEST_F(RecordingFileCommands, OnlyRecordingsAreTrashedOrShown) {
  write_file(folder() / "notes.txt", "x");
  fs::create_symlink(folder() / "notes.txt", folder() / "zelk-obd-7.ndjson");
  for (const char* command : {"trash_recording", "show_recording"}) {
    for (const std::string name : {"notes.txt", "zelk-obd-7.ndjson", "zelk-obd-8.ndjson"}) {
      EXPECT_FALSE(call(command, {{"name", name}}).ok) << command << " " << name;
    }
  }
  EXPECT_TRUE(fs::exists(folder() / "notes.txt"));
  EXPECT_TRUE(call("show_recording", {{"name", kName}}).ok);
  EXPECT_TRUE(call("open_recordings_folder", Json::object()).ok);
  EXPECT_EQ(desktop.asked, (std::vector<std::string>{"show " + (folder() / kName).string(),
                                                     "open " + folder().string()}));
}

}  // namespace
}  // namespace zelk
