/*
 * Drives a FirmwareCore with explicit times instead of a real clock and checks its answers, modes,
 * deadlines and acquisition plan. Commands reach it as parsed text through take() or as direct
 * calls such as record() and poll(), and each core is connected before anything else. Discovery
 * hands in ECU replies with page_answered() and closes a page with page_finished(). The plan then
 * sorts what was found, or what MASK saved, into fast priority targets and a round robin taken one
 * turn at a time.
 */
#include "firmware/firmware_core.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk::firmware {
namespace {

using Mode = FirmwareCore::Mode;
using Target = AcquisitionPlan::Target;

constexpr int kEngine = 0x7E8;
constexpr int kGearbox = 0x7E9;
// The highest bit of a mask stands for the page's first PID, so PID n of page 0 is bit 32 - n:
// 0x0C is bit 20 and 0x0D is bit 19. Together they make 0x00180000, which is 1572864 in the
// decimal that MASK takes.
constexpr std::uint32_t kSpeedsMask = 0x00180000;   // page 0: 0C 0D
constexpr std::uint32_t kLoadMask = 0x10000000;     // page 0: 04
constexpr std::uint32_t kCoolantMask = 0x08000000;  // page 0: 05

// Runs an interface command on a core at its time, or "END" (the window closes).
struct Step {
  std::int64_t at;
  std::string command;
};

// Text the grammar refuses fails the test but still returns None, because dereferencing the empty
// optional would be undefined.
Change run(FirmwareCore& core, const Step& step) {
  if (step.command == "END") return core.end_window(step.at);
  const auto command = obd::parse_command(step.command);
  EXPECT_TRUE(command) << step.command;
  return command ? core.take(*command, step.at).change : Change::None;
}

TEST(FirmwareCore, TakesOnlyItsCommandsAndSaysWhatToAnswer) {
  struct Case {
    const char* command;
    Answer answer;
  };
  const Case cases[] = {
      {"START", {true, true, true, Change::Started}},
      {"PAUSE", {true, false, true, Change::Stopped}},
      {"RECORD", {true, false, true, Change::Started}},
      {"POLL", {true, false, true, Change::Started}},
      {"CLEAR", {true, false, false, Change::None}},
      {"MASK 7E8 0 1572864", {true, false, false, Change::None}},
      {"PING", {}},
      {"ONE PID", {}},
      {"DIAG READ", {}},
  };
  for (const Case& c : cases) {
    // A fresh core for each row measures the change from idle, so PAUSE answers Stopped even with
    // nothing running.
    FirmwareCore core({});
    core.connect(0);
    // The grammar knows more commands than the core takes. PING, ONE PID and DIAG READ must parse
    // for this dereference to be valid, and then come back as a default Answer.
    const Answer answer = core.take(*obd::parse_command(c.command), 0);
    EXPECT_EQ(answer.taken, c.answer.taken) << c.command;
    EXPECT_EQ(answer.session_started, c.answer.session_started) << c.command;
    EXPECT_EQ(answer.status, c.answer.status) << c.command;
    EXPECT_EQ(answer.change, c.answer.change) << c.command;
  }
}

// RECORD from idle polls when a saved list is armed and otherwise discovers in Monitor; PAUSE
// leaves the list armed, CLEAR does not. When the scan window ends, a live hold leads to Poll if
// armed, reported as Replanned, or to Monitor with no change reported. Without a hold the core
// goes idle.
TEST(FirmwareCore, CommandsLeadToTheirModes) {
  const std::string speeds = "MASK 7E8 0 " + std::to_string(kSpeedsMask);
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Change change;  // of the last step
    Mode mode;
    bool recording;  // at the last step's time
  };
  const Case cases[] = {
      {"idle at first", {}, Change::None, Mode::Idle, false},
      {"start", {{0, "START"}}, Change::Started, Mode::Scan, false},
      {"pause", {{0, "START"}, {10, "PAUSE"}}, Change::Stopped, Mode::Idle, false},
      {"record when idle discovers", {{0, "RECORD"}}, Change::Started, Mode::Monitor, true},
      {"record when armed polls",
       {{0, speeds}, {0, "POLL"}, {1, "PAUSE"}, {2, "RECORD"}},
       Change::Started,
       Mode::Poll,
       true},
      {"record while scanning only holds",
       {{0, "START"}, {5, "RECORD"}},
       Change::None,
       Mode::Scan,
       true},
      {"clear disarms",
       {{0, speeds}, {0, "POLL"}, {1, "CLEAR"}, {1, "PAUSE"}, {2, "RECORD"}},
       Change::Started,
       Mode::Monitor,
       true},
      {"the hold lapses",
       {{0, "RECORD"}, {kRecordHoldMs, "PAUSE"}},
       Change::Stopped,
       Mode::Idle,
       false},
      {"window ends paused", {{0, "START"}, {kScanMs, "END"}}, Change::Stopped, Mode::Idle, false},
      {"window ends recording",
       {{0, "START"}, {kScanMs - 4000, "RECORD"}, {kScanMs, "END"}},
       Change::None,
       Mode::Monitor,
       true},
      {"window ends recording, armed",
       {{0, speeds}, {0, "POLL"}, {1, "START"}, {kScanMs - 4000, "RECORD"}, {kScanMs, "END"}},
       Change::Replanned,
       Mode::Poll,
       true},
  };
  for (const Case& c : cases) {
    FirmwareCore core({});
    core.connect(0);
    Change last = Change::None;
    // Whether a hold is live depends on the moment asked, so the last step's time is kept for the
    // check below. In the lapse row, RECORD at 0 checked at kRecordHoldMs gives false, since the
    // hold excludes its end.
    std::int64_t at = 0;
    for (const Step& step : c.steps) {
      last = run(core, step);
      at = step.at;
    }
    EXPECT_EQ(last, c.change) << c.name;
    EXPECT_EQ(core.mode(), c.mode) << c.name;
    EXPECT_EQ(core.paused(), c.mode == Mode::Idle) << c.name;
    EXPECT_EQ(core.recording(at), c.recording) << c.name;
    // kNever marks a deadline that is not set, so this comparison works both ways: Scan must have
    // a window end and the other modes must have none.
    EXPECT_EQ(core.window_end() != kNever, c.mode == Mode::Scan) << c.name;
    EXPECT_EQ(core.plan().page_to_read().has_value(),
              c.mode == Mode::Scan || c.mode == Mode::Monitor)
        << c.name << ": pages are read while discovering only";
  }
}

TEST(FirmwareCore, TheWindowAndTheHoldRunOnTheGivenClock) {
  FirmwareCore core({.scan_ms = 2500, .record_resumes = false});
  core.connect(200);
  EXPECT_EQ(core.next_status(), 200);
  core.status_sent(200);
  EXPECT_EQ(core.next_status(), 200 + kStatusIntervalMs);
  // With record_resumes off, RECORD starts the hold without leaving idle, so the core is paused
  // and recording at once.
  EXPECT_EQ(core.record(300), Change::None) << "an interface kept paused";
  EXPECT_TRUE(core.paused());
  EXPECT_TRUE(core.recording(300 + kRecordHoldMs - 1));
  EXPECT_FALSE(core.recording(300 + kRecordHoldMs));
  core.start(1000);
  // The start at 1000 plus scan_ms of 2500. Speeds are due at the start itself, then 1000 /
  // kPriorityHz ms after they were last asked.
  EXPECT_EQ(core.window_end(), 3500);
  EXPECT_EQ(core.next_speeds(), 1000);
  core.speeds_asked(1000);
  EXPECT_EQ(core.next_speeds(), 1000 + 1000 / kPriorityHz);
  EXPECT_EQ(core.next_rescan(), kNever) << "no re-reading unless asked for";
  core.pause();
  EXPECT_EQ(core.next_speeds(), kNever);
  EXPECT_EQ(core.window_end(), kNever);

  FirmwareCore rescanning({.rescan = true});
  rescanning.connect(0);
  rescanning.start(0);
  rescanning.plan().page_finished();  // no ECU has the first page
  EXPECT_FALSE(rescanning.plan().page_to_read());
  EXPECT_EQ(rescanning.next_rescan(), kRescanIntervalMs);
  // A rescan opens page 0 again and moves its own deadline on by one interval.
  rescanning.rescan(kRescanIntervalMs);
  EXPECT_EQ(rescanning.plan().page_to_read(), 0);
  EXPECT_EQ(rescanning.next_rescan(), 2 * kRescanIntervalMs);
}

TEST(FirmwareCore, PagesAreReadWhileAPageNamesTheNext) {
  const std::vector<Target> speeds = {{kEngine, 0x0C}, {kEngine, 0x0D}};
  for (const bool each_page : {true, false}) {
    FirmwareCore core({.plan_each_page = each_page});
    core.connect(0);
    core.start(0);
    std::vector<int> read;
    // Engine: 0C 0D and a next page, then page 20 without one; gearbox: 0D alone.
    const std::uint32_t engine[] = {kSpeedsMask | 1U, 0x80000000};
    // The plan names a page by its PID offset, 0 then 32, so dividing by 32 gives the index into
    // engine[].
    for (int page = 0; core.plan().page_to_read(); page += 32) {
      ASSERT_EQ(core.plan().page_to_read(), page);
      read.push_back(page);
      // The gearbox answers first, yet the engine becomes the main ECU because its ID is lower;
      // the gearbox's 0x0D therefore ends in the round robin.
      if (page == 0) core.plan().page_answered(kGearbox, 0, 0x00080000);
      // The bound stops a read past the end of engine[] if a third page were asked for; that page
      // would go unanswered and fail the check on the pages read.
      if (page / 32 < 2) core.plan().page_answered(kEngine, page, engine[page / 32]);
      core.page_finished();
      if (page == 0) {
        EXPECT_EQ(core.plan().priority(), each_page ? speeds : std::vector<Target>{})
            << "the first page's speeds go at once, or after the last page";
      }
    }
    EXPECT_EQ(read, (std::vector<int>{0, 32}));
    EXPECT_EQ(core.plan().priority(), speeds) << "only the main ECU's speeds are fast";
    // Bit 0 of page 0 is PID 0x20, which only names the next page and is not planned. The top bit
    // of page 32 is PID 0x21.
    EXPECT_EQ(core.plan().round_robin(), (std::vector<Target>{{kEngine, 0x21}, {kGearbox, 0x0D}}));
    EXPECT_EQ(core.plan().ecus_for(0x0D), (std::set<int>{kEngine, kGearbox}));

    core.connect(5000);
    EXPECT_TRUE(core.plan().priority().empty()) << "a new connection forgets the discovery";
    EXPECT_EQ(core.primary_ecu(), -1);
  }

  FirmwareCore endless({});
  endless.connect(0);
  endless.start(0);
  int pages = 0;
  // Each reply sets just bit 0, asking for yet another page. The limit of 20 ends the loop should
  // the core never stop.
  for (; endless.plan().page_to_read() && pages < 20; ++pages) {
    endless.plan().page_answered(kEngine, *endless.plan().page_to_read(), 1U);
    endless.page_finished();
  }
  EXPECT_EQ(pages, obd::kPageCount) << "no page after the last, whatever an ECU says";
}

// Unlike discovery, a saved list makes the gearbox's speed fast too when each ECU is asked
// separately. When one request reaches all ECUs, the 0x0D and 0x05 that both ECUs have merge into
// one target each.
TEST(FirmwareCore, TheSavedListIsPlannedForHowRequestsReachTheEcus) {
  struct Case {
    Reach reach;
    std::vector<Target> priority;
    std::vector<Target> round_robin;
  };
  const Case cases[] = {
      {Reach::EachEcu,
       {{kEngine, 0x0C}, {kEngine, 0x0D}, {kGearbox, 0x0D}},
       {{kEngine, 0x04}, {kEngine, 0x05}, {kGearbox, 0x05}}},
      {Reach::AllEcus,
       {{AcquisitionPlan::kAllEcus, 0x0C}, {AcquisitionPlan::kAllEcus, 0x0D}},
       {{AcquisitionPlan::kAllEcus, 0x04}, {AcquisitionPlan::kAllEcus, 0x05}}},
  };
  for (const Case& c : cases) {
    FirmwareCore core({.reach = c.reach});
    core.connect(0);
    core.mask(kEngine, 0, kSpeedsMask | kLoadMask | kCoolantMask);
    core.mask(kGearbox, 0, 0x00080000);
    core.mask(kGearbox, 0, kCoolantMask);  // MASK adds to a page
    core.poll(0);
    EXPECT_EQ(core.plan().priority(), c.priority);
    EXPECT_EQ(core.plan().round_robin(), c.round_robin);
    EXPECT_FALSE(core.plan().page_to_read());

    // The turn goes round, and a list that grows keeps its place.
    ASSERT_NE(core.plan().turn(), nullptr);
    EXPECT_EQ(*core.plan().turn(), c.round_robin[0]);
    core.plan().take_turn();
    // mask() takes the page's index, where page_answered() takes its PID offset.
    core.mask(kEngine, 1, 0x80000000);  // 21
    EXPECT_EQ(*core.plan().turn(), c.round_robin[1]);
    // One turn is already taken, so size - 1 more complete the round. The size is read after the
    // list grew: with AllEcus it is three, and two turns lead back to the first.
    for (std::size_t i = 1; i < core.plan().round_robin().size(); ++i) core.plan().take_turn();
    EXPECT_EQ(*core.plan().turn(), c.round_robin[0]) << "and comes round to the first";

    core.connect(100);
    core.poll(100);
    EXPECT_EQ(core.plan().priority(), c.priority) << "the saved list outlives a connection";
    core.clear();
    EXPECT_TRUE(core.plan().priority().empty());
    EXPECT_EQ(core.plan().turn(), nullptr);
  }
}

TEST(FirmwareCore, TheMainEcuIsTheLowestThatAnswered) {
  FirmwareCore core({});
  core.connect(0);
  // The order matters: 0x7E9 must displace the earlier 0x7EA, and the later 0x7EB must not
  // displace it.
  for (const int ecu : {0x7EA, kGearbox, 0x7EB}) core.note_reply(ecu);
  EXPECT_EQ(core.primary_ecu(), kGearbox);
}

}  // namespace
}  // namespace zelk::firmware
