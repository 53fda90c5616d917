/*
 * Tests CallLanes, which runs submitted jobs on one thread per family: in order within a family,
 * independently between families. Jobs report to a Board, whose gate lets a test hold a job in the
 * running state while it submits others, and the notes are compared at the end. stop finishes the
 * accepted jobs before it returns, which is why the full list of notes is read after it.
 */
#include "shell/call_lanes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelk::shell {
namespace {

constexpr std::chrono::seconds kPatience{10};

// A gate jobs wait at until the test opens it, and a record of what ran.
class Board {
 public:
  void note(const std::string& what) {
    {
      std::lock_guard lock(mutex_);
      notes_.push_back(what);
    }
    changed_.notify_all();
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Waits (bounded) for the gate; false when it stayed shut.
  bool pass() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [this] { return open_; });
  }
  // Looks through all notes so far, so a note written before the call counts too.
  bool wait_for_note(const std::string& what) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] {
      for (const std::string& n : notes_) {
        if (n == what) return true;
      }
      return false;
    });
  }
  std::vector<std::string> notes() {
    std::lock_guard lock(mutex_);
    return notes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> notes_;
  bool open_ = false;
};

TEST(CallLanes, AFamilyRunsItsJobsOneAtATimeInTheOrderTheyCame) {
  Board board;
  std::vector<std::string> expected;
  {
    CallLanes lanes;
    int running = 0;  // only ever touched by the family's one thread
    for (int i = 0; i < 200; ++i) {
      const std::string name = "append " + std::to_string(i);
      expected.push_back(name);
      // name is copied into the job, which may run after this turn of the loop has ended.
      ASSERT_TRUE(lanes.submit("recording", 10, [&board, &running, name] {
        if (++running != 1) board.note("overlap");
        board.note(name);
        --running;
      }));
    }
    // Needed here: running is declared after lanes and is destroyed before it, so no job may be
    // left by then.
    lanes.stop();
  }
  EXPECT_EQ(board.notes(), expected);
}

TEST(CallLanes, AFamilyThatWaitsHoldsUpNoOtherFamily) {
  Board board;
  CallLanes lanes;
  ASSERT_TRUE(lanes.submit("session secret", 1, [&board] {
    board.note("prompt shown");
    board.note(board.pass() ? "prompt answered" : "gate stayed shut");
  }));
  ASSERT_TRUE(board.wait_for_note("prompt shown"));
  ASSERT_TRUE(lanes.submit("serial", 1, [&board] { board.note("port opened"); }));
  // The gate is still shut here, so the note shows that the second family did not wait for the
  // first.
  EXPECT_TRUE(board.wait_for_note("port opened"));
  board.open();
  lanes.stop();
  EXPECT_EQ(board.notes(),
            (std::vector<std::string>{"prompt shown", "port opened", "prompt answered"}));
}

TEST(CallLanes, AFullFamilyRefusesFurtherJobsUntilItHasRoom) {
  Board board;
  // At most two jobs waiting and 100 bytes in all; a running job keeps its bytes but no longer
  // counts as waiting.
  CallLanes lanes(2, 100);
  ASSERT_TRUE(lanes.submit("serial", 10, [&board] {
    board.note("running");
    board.pass();
  }));
  // Until the first job runs it would count as waiting itself and change the cases below.
  ASSERT_TRUE(board.wait_for_note("running"));
  const struct {
    const char* what;
    std::size_t bytes;
    bool taken;
  } cases[] = {
      {"first waiting", 10, true},
      {"too many bytes", 81, false},  // 10 running + 10 waiting + 81 > 100
      {"second waiting", 80, true},   // exactly 100
      {"third waiting", 0, false},    // two wait already
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lanes.submit("serial", c.bytes, [&board, c] { board.note(c.what); }), c.taken)
        << c.what;
  }
  EXPECT_TRUE(lanes.submit("recording", 100, [] {})) << "each family has its own bounds";
  board.open();
  ASSERT_TRUE(board.wait_for_note("second waiting"));
  // The last job may still hold its 80 bytes: 20 more fit either way.
  EXPECT_TRUE(lanes.submit("serial", 20, [&board] { board.note("after room"); }));
  lanes.stop();
  EXPECT_EQ(board.notes(),
            (std::vector<std::string>{"running", "first waiting", "second waiting", "after room"}));
}

TEST(CallLanes, StopRunsWhatWaitsThenRefusesNewJobs) {
  Board board;
  CallLanes lanes;
  ASSERT_TRUE(lanes.submit("serial", 1, [&board] {
    board.note("connect");
    board.pass();
  }));
  ASSERT_TRUE(lanes.submit("serial", 1, [&board] { board.note("send"); }));
  ASSERT_TRUE(board.wait_for_note("connect"));
  board.open();
  // The gate is open by now, so stop can return; before that it would wait for the job held there.
  lanes.stop();
  EXPECT_EQ(board.notes(), (std::vector<std::string>{"connect", "send"}));
  // Refused for a known family and for a new one; the count of two below shows that neither job
  // ran.
  EXPECT_FALSE(lanes.submit("serial", 1, [&board] { board.note("late"); }));
  EXPECT_FALSE(lanes.submit("new family", 1, [&board] { board.note("late"); }));
  lanes.stop();
  EXPECT_EQ(board.notes().size(), 2u);
}

TEST(CallLanes, AThrowingJobEndsAloneAndTheFamilyGoesOn) {
  Board board;
  CallLanes lanes;
  // An exception that left the thread's function would end the program, so it has to be caught
  // around each job.
  ASSERT_TRUE(lanes.submit("serial", 1, [] { throw std::runtime_error("inside"); }));
  ASSERT_TRUE(lanes.submit("serial", 1, [&board] { board.note("next"); }));
  EXPECT_TRUE(board.wait_for_note("next"));
}

}  // namespace
}  // namespace zelk::shell
