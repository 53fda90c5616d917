/*
 * Checks how the newest-first list of recordings is cut into pages, through the
 * list_recording_page command and directly through RecordingList. The fixture installs the
 * commands on a router over a temporary documents folder, and the tests write recordings there
 * whose numbers, times and durations are all derived from one n. A page carries its entries and
 * the total of the whole folder, so a caller can tell an empty page from an empty folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/file_test_support.hpp"
#include "main/recording_test_support.hpp"
#include "main/recordings/recording_commands.hpp"
#include "main/recordings/recording_listing.hpp"
#include "support/fixed_documents_folder.hpp"
#include "support/recording_sink.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using file_testing::TempDir;
using file_testing::write_file;
using recording_testing::sample_line;

// Five recordings a second apart, the oldest first; every second one has a label.
class RecordingPage : public ::testing::Test {
 protected:
  // EXPECT and not ASSERT: a fatal assertion returns from its function, which a constructor does
  // not allow.
  RecordingPage() {
    EXPECT_TRUE(install_recording_commands(router, documents, events, targets).ok());
  }
  fs::path folder() const { return tmp.path() / "Documents" / "ZelkOBD Recordings"; }
  static std::string name(int n) { return "zelk-obd-" + std::to_string(n) + ".ndjson"; }
  void record_five() {
    for (int n = 1; n <= 5; ++n) {
      // The two samples lie n * 100 ms apart, so each recording has its own duration: number 4
      // runs from 4000 to 4400, which is 400 ms.
      write_file(folder() / name(n), sample_line(n * 1000) + sample_line(n * 1000 + n * 100));
      if (n % 2 == 0) write_file(folder() / ("zelk-obd-" + std::to_string(n) + ".label"), "Drive");
    }
  }
  Json page(std::uint64_t offset, std::uint64_t limit) {
    // value() throws when the router does not know the command, so a missing registration fails
    // the test here.
    const CallOutcome outcome =
        router.call("list_recording_page", Json{{"offset", offset}, {"limit", limit}}.dump())
            .value();
    EXPECT_TRUE(outcome.ok) << outcome.body;
    return Json::parse(outcome.body);
  }
  // The names and durations of a page, and the folder's total.
  static std::pair<std::vector<std::string>, std::uint64_t> names_of(const Json& page) {
    std::vector<std::string> names;
    for (const Json& entry : page.at("recordings")) names.push_back(entry.at("name"));
    return {names, page.at("total")};
  }

  TempDir tmp;
  // Initialized from tmp, so it has to be declared after it.
  testing::FixedDocumentsFolder documents{tmp.path() / "Documents"};
  testing::RecordingSink events;
  ExportTargets targets;
  Router router;
};

TEST_F(RecordingPage, GivesTheAskedPartOfTheNewestFirstListAndTheFolderTotal) {
  EXPECT_EQ(page(0, 10), (Json{{"recordings", Json::array()}, {"total", 0}}));  // no folder yet
  record_five();
  using Names = std::vector<std::string>;
  // Each case is {offset, limit} over the order 5, 4, 3, 2, 1: {1, 3} skips 5 and gives 4, 3, 2. A
  // limit past the end is cut short, and an offset at or past the end gives no entries but still
  // the total of 5.
  const std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, Names>> cases = {
      {{0, 2}, {name(5), name(4)}},
      {{1, 3}, {name(4), name(3), name(2)}},
      {{3, 10}, {name(2), name(1)}},
      {{5, 2}, {}},
      {{9, 2}, {}},
      {{0, 0}, {}},
  };
  for (const auto& [range, names] : cases) {
    EXPECT_EQ(names_of(page(range.first, range.second)), std::make_pair(names, std::uint64_t{5}))
        << range.first << "+" << range.second;
  }
  // Each entry as the whole list gives it, its label too.
  const Json whole = list_recordings(folder()).value();
  const Json part = page(1, 2).at("recordings");
  EXPECT_EQ(part, (Json{whole.at(1), whole.at(2)}));
  EXPECT_EQ(part.at(0).at("label"), "Drive");
  EXPECT_EQ(part.at(0).at("duration_ms"), 400);
}

TEST_F(RecordingPage, AFileChangedSinceItWasListedIsReadAgainWhenItsPageIsShown) {
  record_five();
  RecordingList list;
  // Index 3 of the newest-first list is recording 2. The same RecordingList serves every call
  // below, so a duration kept from this one would show up as 200 again instead of 9000 - 2000 =
  // 7000.
  ASSERT_EQ(list.list(folder()).value().at(3).at("duration_ms"), 200);
  // Read again by a page that does not show it, then changed.
  ASSERT_TRUE(list.page(folder(), 0, 1).ok());
  write_file(folder() / name(2), sample_line(2000) + sample_line(2200) + sample_line(9000));
  const Json shown = list.page(folder(), 3, 1).value().at("recordings").at(0);
  EXPECT_EQ(shown.at("name"), name(2));
  EXPECT_EQ(shown.at("duration_ms"), 7000);
  EXPECT_EQ(shown.at("samples"), 3);
}

// The parts of a drive split by unplugs: the page that shows its last part shows them all.
TEST_F(RecordingPage, EndsWithTheWholeDriveOfItsLastRecording) {
  record_five();
  const auto goes_on = [this](int n) {
    // Rewrites recording n as a single sample that names recording n - 1 as the one it continues.
    // Parsing drops the line feed of sample_line, so it is added back on writing.
    Json sample = Json::parse(sample_line(n * 1000));
    sample["extras"]["drive"] = {{"continues", name(n - 1)}};
    write_file(folder() / name(n), sample.dump() + "\n");
  };
  goes_on(4);
  goes_on(3);
  using Names = std::vector<std::string>;
  // Recordings 4, 3 and 2 now form one drive. A limit of 2 stops at 4 and is stretched to 2; a
  // limit of 1 ends at 5, which continues nothing, and stays as asked. A page starting at 3 grows
  // only towards older parts and does not take in 4.
  EXPECT_EQ(names_of(page(0, 2)),
            std::make_pair(Names{name(5), name(4), name(3), name(2)}, std::uint64_t{5}));
  EXPECT_EQ(names_of(page(0, 1)), std::make_pair(Names{name(5)}, std::uint64_t{5}));
  EXPECT_EQ(names_of(page(2, 1)), std::make_pair(Names{name(3), name(2)}, std::uint64_t{5}));
}

}  // namespace
}  // namespace zelk
