/*
 * The queue under test collects events and call answers, asks for a wake through a callback, and
 * hands over what has gathered when drain() is called. A wake stays outstanding until that drain,
 * so later emits join the same batch. The first tests check batching, order, threads and the bound
 * on droppable events, with the test draining by hand. The pacing tests use PacedLoop, which plays
 * the main loop on a clock the test moves, so the gaps between deliveries can be checked exactly.
 */
#include "shell/event_queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "serial/serial_event.hpp"

namespace zelk::shell {
namespace {

// The batch text as JSON: an array of [name, payload] entries.
nlohmann::json batch_of(const std::string& events) { return nlohmann::json::parse(events); }

TEST(EventQueue, WakesOncePerBatchAndDeliversInOrder) {
  EventQueue queue;
  int wakes = 0;
  // The requested delay is ignored here; only the number of wakes matters.
  queue.set_waker([&](std::chrono::milliseconds) { ++wakes; });
  queue.emit("serial-event", R"({"connection":1,"kind":"line","line":"a"})", Delivery::Droppable);
  queue.emit("serial-log-error", R"("File logging stopped: disk full")", Delivery::Required);
  queue.emit("serial-event", R"({"connection":1,"kind":"closed","line":""})", Delivery::Required);
  // Only the first emit wakes the loop. The other two find a wake already asked for and rely on
  // the same drain.
  EXPECT_EQ(wakes, 1);

  const auto events = queue.drain().events;
  ASSERT_TRUE(events.has_value());
  const auto batch = batch_of(*events);
  // An assertion, since the lines below index into the batch.
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[0][0], "serial-event");
  // The payload sits in the batch as JSON, not as a quoted string, so its fields can be read
  // without a second parse.
  EXPECT_EQ(batch[0][1]["line"], "a");
  EXPECT_EQ(batch[1][1], "File logging stopped: disk full");
  EXPECT_EQ(batch[2][1]["kind"], "closed");

  // An empty queue gives no text at all rather than "[]".
  EXPECT_FALSE(queue.drain().events.has_value());
  // The drain ended the earlier batch, so this emit has to wake the loop again.
  queue.emit("serial-event", "{}", Delivery::Required);
  EXPECT_EQ(wakes, 2);
}

TEST(EventQueue, EventsBeforeTheWindowExistsWaitForIt) {
  EventQueue queue;
  queue.emit("serial-event", "{}", Delivery::Required);
  int wakes = 0;
  queue.set_waker([&](std::chrono::milliseconds) { ++wakes; });
  // set_waker itself calls the new waker when something is already waiting. Otherwise this event
  // would sit in the queue until another one came.
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(queue.drain().events.has_value());
}

TEST(EventQueue, ConcurrentEmittersLoseNothingAndKeepEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;
  // Room for every event: on a busy machine the emitters may all finish before the first drain,
  // and what is checked here is the handover between threads, not the bound.
  EventQueue queue(kThreads * kPerThread);
  // Atomic because emit calls the waker on the emitting thread, which may be any of the four.
  std::atomic<int> wakes = 0;
  queue.set_waker([&](std::chrono::milliseconds) { ++wakes; });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value, since the loop changes it while the thread runs. The queue
    // is captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&queue, t] {
      for (int i = 0; i < kPerThread; ++i) {
        queue.emit("serial-event", nlohmann::json{{"connection", t}, {"line", i}}.dump(),
                   Delivery::Droppable);
      }
    });
  }
  // Holds the number expected next from each thread. The threads may interleave in any way, but
  // each one's lines must arrive as 0, 1, 2 and so on.
  std::vector<int> next(kThreads, 0);
  int delivered = 0;
  auto drain = [&] {
    while (auto events = queue.drain().events) {
      for (const auto& entry : batch_of(*events)) {
        const int t = entry[1]["connection"];
        // gtest evaluates each argument once, so the increment inside the macro is sound.
        EXPECT_EQ(entry[1]["line"].get<int>(), next[t]++);
        ++delivered;
      }
    }
  };
  while (delivered < kThreads * kPerThread) drain();
  for (auto& thread : threads) thread.join();
  // All 20,000 events have been counted by now, so anything this last drain finds is a surplus and
  // makes the count below fail.
  drain();
  EXPECT_EQ(delivered, kThreads * kPerThread);
}

// Builds the payload with the serial layer's own to_json, so the tests use the same field names as
// its events.
std::string serial_event(std::uint32_t connection, const char* kind, const std::string& line) {
  return serial::to_json(serial::SerialEvent{connection, kind, line});
}

// What a drain delivers, one "name payload" string per event.
std::vector<std::string> drained(EventQueue& queue) {
  std::vector<std::string> events;
  const auto batch = queue.drain().events;
  // No batch becomes an empty list, which lets a test check that nothing is left.
  if (!batch) return events;
  for (const auto& entry : batch_of(*batch)) {
    const auto& payload = entry[1];
    std::string text = entry[0].get<std::string>() + " ";
    // Payloads with a kind are shortened to "kind:line"; others are kept as JSON. For a payload
    // that is a bare string, contains() is false, so the log error keeps its quotes.
    if (payload.contains("kind")) {
      text += payload["kind"].get<std::string>() + ":" + payload["line"].get<std::string>();
    } else {
      text += payload.dump();
    }
    events.push_back(text);
  }
  return events;
}

TEST(EventQueue, ABurstBeyondTheBoundDropsOnlyLinesCountsThemAndKeepsOrder) {
  EventQueue queue(4);
  for (int i = 0; i < 10; ++i)
    queue.emit("serial-event", serial_event(1, "line", std::to_string(i)), Delivery::Droppable);
  // Required events are taken although the queue is already full.
  queue.emit("serial-log-error", R"("File logging stopped: disk full")", Delivery::Required);
  queue.emit("serial-event", serial_event(1, "line", "late"), Delivery::Droppable);
  queue.emit("serial-event", serial_event(1, "error", "Device disconnected"), Delivery::Required);
  queue.emit("serial-event", serial_event(1, "closed", ""), Delivery::Required);
  queue.emit("serial-event", serial_event(2, "line", "next connection"), Delivery::Droppable);

  EXPECT_EQ(drained(queue), (std::vector<std::string>{
                                "serial-event line:0",
                                "serial-event line:1",
                                "serial-event line:2",
                                "serial-event line:3",
                                R"(serial-events-dropped {"count":8})",
                                R"(serial-log-error "File logging stopped: disk full")",
                                "serial-event error:Device disconnected",
                                "serial-event closed:",
                            }));

  // Drained, the queue takes lines again and counts afresh.
  for (int i = 0; i < 6; ++i)
    queue.emit("serial-event", serial_event(3, "line", std::to_string(i)), Delivery::Droppable);
  EXPECT_EQ(drained(queue), (std::vector<std::string>{
                                "serial-event line:0",
                                "serial-event line:1",
                                "serial-event line:2",
                                "serial-event line:3",
                                R"(serial-events-dropped {"count":2})",
                            }));
  // The dropped count goes out once and is not repeated by an empty drain.
  EXPECT_TRUE(drained(queue).empty());
}

// Only the emitter's mark decides: the queue does not read payloads.
TEST(EventQueue, OnlyEventsMarkedDroppableAreDropped) {
  // Room for one event, so everything after the first meets a full queue.
  EventQueue queue(1);
  queue.emit("serial-event", serial_event(1, "line", "fills the queue"), Delivery::Droppable);
  // Its payload is a line like the first, yet the Required mark alone keeps it.
  queue.emit("serial-event", serial_event(1, "line", "kept: marked required"), Delivery::Required);
  queue.emit("other-event", R"({"n":1})", Delivery::Droppable);
  queue.emit("other-event", R"({"n":2})", Delivery::Droppable);
  // Both drops are counted under serial-events-dropped although the dropped events had another
  // name.
  EXPECT_EQ(drained(queue), (std::vector<std::string>{
                                "serial-event line:fills the queue",
                                "serial-event line:kept: marked required",
                                R"(serial-events-dropped {"count":2})",
                            }));
}

TEST(EventQueue, AnswersWakeTheLoopAndComeAfterNoEventOfTheirBatch) {
  EventQueue queue(1);
  int wakes = 0;
  queue.set_waker([&](std::chrono::milliseconds) { ++wakes; });
  // An answer wakes the loop by itself, with no event waiting.
  queue.answer(7, "1null");
  EXPECT_EQ(wakes, 1);
  queue.emit("serial-event", serial_event(1, "line", "a"), Delivery::Droppable);
  // A full queue drops lines, never answers: the page waits for each of them.
  queue.emit("serial-event", serial_event(1, "line", "b"), Delivery::Droppable);
  queue.answer(8, "0Not connected");
  // The wake asked for by the first answer is still outstanding, so the events and the second
  // answer add none.
  EXPECT_EQ(wakes, 1);

  Drained first = queue.drain();
  ASSERT_TRUE(first.events.has_value());
  // Both answers survive the full queue and keep the order in which they were given.
  ASSERT_EQ(first.answers.size(), 2u);
  EXPECT_EQ(first.answers[0].ticket, 7u);
  EXPECT_EQ(first.answers[0].reply, "1null");
  EXPECT_EQ(first.answers[1].ticket, 8u);
  EXPECT_EQ(first.answers[1].reply, "0Not connected");

  queue.answer(9, "1[]");
  EXPECT_EQ(wakes, 2);
  Drained second = queue.drain();
  // Answers travel apart from events, so a drain with answers alone has no event text.
  EXPECT_FALSE(second.events.has_value());
  ASSERT_EQ(second.answers.size(), 1u);
  EXPECT_EQ(second.answers[0].ticket, 9u);
}

// A main loop on fake time: keeps the wakes the queue asked for and runs them in time order.
class PacedLoop {
 public:
  static constexpr std::chrono::milliseconds kInterval{33};
  static constexpr std::chrono::milliseconds kHiddenInterval{250};

  // The queue reads its time through the now callback, so it sees only the fake clock and time
  // passes only when run_until moves it.
  PacedLoop()
      : queue_(kMaxPendingEvents, {.interval = kInterval,
                                   .hidden_interval = kHiddenInterval,
                                   .now = [this] { return now_; }}) {
    // The delay is stored as an absolute time, so a wake stays right when the clock moves before
    // it runs.
    queue_.set_waker([this](std::chrono::milliseconds delay) { wakes_.push_back(now_ + delay); });
  }
  // Members are destroyed in reverse order, so wakes_ goes before queue_. Clearing the waker first
  // keeps the queue from calling into a list that is gone.
  ~PacedLoop() { queue_.set_waker(nullptr); }

  EventQueue& queue() { return queue_; }
  QueueClock::time_point now() const { return now_; }
  // The last wake asked for, as a delay from now.
  std::chrono::milliseconds last_delay() const {
    // The last entry is the newest request, not always the earliest due. At least one wake must be
    // waiting, and the newest one must not have run yet.
    return std::chrono::duration_cast<std::chrono::milliseconds>(wakes_.back() - now_);
  }

  // Moves time on to `until`, running every wake that falls due on the way.
  void run_until(QueueClock::time_point until) {
    for (;;) {
      // Wakes are kept in the order asked for, which need not be time order: an answer can ask for
      // an earlier wake than the event before it.
      const auto next = std::min_element(wakes_.begin(), wakes_.end());
      if (next == wakes_.end() || *next > until) break;
      // The clock never steps back, even for a wake that is already overdue.
      now_ = std::max(now_, *next);
      // Removed before draining, because a wake added during the drain could reallocate the vector
      // and leave this iterator invalid.
      wakes_.erase(next);
      Drained drained = queue_.drain();
      // A wake that finds no events records no delivery, so leftover wakes do not distort the
      // counts in the tests.
      if (drained.events) deliveries_.push_back({now_, *drained.events});
      for (CallAnswer& answer : drained.answers) answers_.push_back({now_, answer.ticket});
    }
    // Time ends at the requested moment even if no wake was due. Passing now() runs only what is
    // due already.
    now_ = until;
  }

  struct Delivered {
    QueueClock::time_point at;
    std::string text;
  };
  const std::vector<Delivered>& deliveries() const { return deliveries_; }
  std::vector<std::pair<QueueClock::time_point, std::uint64_t>> answers() const { return answers_; }

 private:
  // Declared before queue_, whose clock callback reads it, so that it has a value by the time the
  // queue is built.
  QueueClock::time_point now_{std::chrono::hours(1)};
  EventQueue queue_;
  std::vector<QueueClock::time_point> wakes_;
  std::vector<Delivered> deliveries_;
  std::vector<std::pair<QueueClock::time_point, std::uint64_t>> answers_;
};

TEST(EventQueuePacing, ManyLinesMakeOneScriptPerIntervalInOrder) {
  PacedLoop loop;
  const auto start = loop.now();
  constexpr int kLines = 2000;
  // Two lines a millisecond for a second, the way a reader hands over a fast stream.
  for (int i = 0; i < kLines; ++i) {
    loop.queue().emit("serial-event", serial_event(1, "line", std::to_string(i)),
                      Delivery::Droppable);
    // Every second line moves time on by 1 ms, so 2000 lines take 1000 ms and about 66 of them
    // gather in each 33 ms interval.
    if (i % 2 == 1) loop.run_until(loop.now() + std::chrono::milliseconds(1));
  }
  // Gives the last partial batch time to go out.
  loop.run_until(loop.now() + std::chrono::seconds(1));

  const auto& delivered = loop.deliveries();
  ASSERT_FALSE(delivered.empty());
  // The first line does not wait for an interval, since nothing was delivered before it.
  EXPECT_EQ(delivered.front().at, start);
  int next = 0;
  for (std::size_t i = 0; i < delivered.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(delivered[i].at - delivered[i - 1].at, PacedLoop::kInterval) << "delivery " << i;
    }
    for (const auto& entry : batch_of(delivered[i].text)) {
      // The numbering runs on across deliveries, so a line lost, repeated or out of order shows up
      // here.
      EXPECT_EQ(entry[1]["line"], std::to_string(next++));
    }
  }
  EXPECT_EQ(next, kLines);
  // 1000 / 33 is 30 in whole numbers; the two extra allow for the delivery at the start and the
  // one after the last line. The limit is 32 scripts for 2000 lines.
  EXPECT_LE(delivered.size(), 1000 / PacedLoop::kInterval.count() + 2);
}

TEST(EventQueuePacing, AFirstEventAfterAQuietSpellGoesOutAtOnce) {
  PacedLoop loop;
  loop.queue().emit("serial-event", serial_event(1, "line", "a"), Delivery::Droppable);
  EXPECT_EQ(loop.last_delay(), std::chrono::milliseconds(0));
  loop.run_until(loop.now() + std::chrono::milliseconds(10));
  // Within the interval of that delivery a new line waits for the rest of it.
  loop.queue().emit("serial-event", serial_event(1, "line", "b"), Delivery::Droppable);
  // The first line went out 10 ms ago, so 33 - 10 = 23 ms of its interval remain.
  EXPECT_EQ(loop.last_delay(), std::chrono::milliseconds(23));
  // Delivers "b" when its wait is over and leaves a quiet spell far longer than the interval
  // before "c".
  loop.run_until(loop.now() + std::chrono::seconds(1));
  loop.queue().emit("serial-event", serial_event(1, "line", "c"), Delivery::Droppable);
  EXPECT_EQ(loop.last_delay(), std::chrono::milliseconds(0));
  // Runs the wake due at this moment without moving the clock.
  loop.run_until(loop.now());
  EXPECT_EQ(loop.deliveries().size(), 3u);
}

TEST(EventQueuePacing, AnAnswerIsNotHeldBackAndTakesTheEventsBeforeItAlong) {
  PacedLoop loop;
  loop.queue().emit("serial-event", serial_event(1, "line", "a"), Delivery::Droppable);
  loop.run_until(loop.now() + std::chrono::milliseconds(5));
  // "a" went out 5 ms ago, so by itself this event would wait another 28 ms, even though it is
  // marked Required.
  loop.queue().emit("serial-event", serial_event(1, "closed", ""), Delivery::Required);
  loop.queue().answer(4, "1null");
  const auto answered = loop.now();
  loop.run_until(loop.now() + std::chrono::milliseconds(100));

  ASSERT_EQ(loop.answers().size(), 1u);
  EXPECT_EQ(loop.answers()[0].first, answered);
  ASSERT_EQ(loop.deliveries().size(), 2u);
  // The event left in the same drain as the answer, at 5 ms instead of 33.
  EXPECT_EQ(loop.deliveries()[1].at, answered);
  EXPECT_EQ(batch_of(loop.deliveries()[1].text)[0][1]["kind"], "closed");
}

TEST(EventQueuePacing, AHiddenPageTakesItsLinesLessOftenAndAllAtOnceWhenShown) {
  PacedLoop loop;
  loop.queue().set_page_hidden(true);
  int next = 0;
  // Sends one numbered line, then moves time on by 10 ms, until the given span is used up. The
  // numbering in next carries over between calls, so the final check can follow it through both
  // phases.
  const auto line_every_10ms = [&](std::chrono::milliseconds for_how_long) {
    for (auto spent = std::chrono::milliseconds(0); spent < for_how_long;
         spent += std::chrono::milliseconds(10)) {
      loop.queue().emit("serial-event", serial_event(1, "line", std::to_string(next++)),
                        Delivery::Droppable);
      loop.run_until(loop.now() + std::chrono::milliseconds(10));
    }
  };
  line_every_10ms(std::chrono::seconds(1));
  const std::size_t hidden = loop.deliveries().size();
  // 1000 / 250 = 4, plus one for the first line, which goes out at once even while the page is
  // hidden.
  EXPECT_LE(hidden, 1000 / PacedLoop::kHiddenInterval.count() + 1);
  for (std::size_t i = 1; i < hidden; ++i) {
    EXPECT_GE(loop.deliveries()[i].at - loop.deliveries()[i - 1].at, PacedLoop::kHiddenInterval);
  }

  // Shown again: what waited goes out at once, then the page's own pace holds.
  loop.queue().emit("serial-event", serial_event(1, "line", std::to_string(next++)),
                    Delivery::Droppable);
  loop.run_until(loop.now() + std::chrono::milliseconds(100));
  // 100 ms is well past the visible interval but short of the hidden one, so the line must still
  // be waiting.
  ASSERT_EQ(loop.deliveries().size(), hidden);
  loop.queue().set_page_hidden(false);
  // Showing the page asks for a new wake at once instead of leaving the line to the later one
  // already requested.
  EXPECT_EQ(loop.last_delay(), std::chrono::milliseconds(0));
  const auto shown = loop.now();
  loop.run_until(loop.now());
  ASSERT_EQ(loop.deliveries().size(), hidden + 1);
  EXPECT_EQ(loop.deliveries().back().at, shown);
  line_every_10ms(std::chrono::seconds(1));
  // Counts only deliveries since the page was shown. 1000 / 33 - 1 = 29 is far above the five
  // allowed for a hidden second, so the faster pace is back.
  EXPECT_GE(loop.deliveries().size() - hidden, 1000 / PacedLoop::kInterval.count() - 1);
  loop.run_until(loop.now() + std::chrono::seconds(1));

  int expected = 0;
  for (const auto& delivery : loop.deliveries()) {
    for (const auto& entry : batch_of(delivery.text)) {
      EXPECT_EQ(entry[1]["line"], std::to_string(expected++));
    }
  }
  // Every line sent in either phase arrived once and in order, so hiding the page delays lines
  // without dropping them.
  EXPECT_EQ(expected, next);
}

}  // namespace
}  // namespace zelk::shell
