#include "shell/event_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "serial/serial_event.hpp"

namespace zelk::shell {
namespace {

// The batch inside "window.__zelkDeliver([...]);" as JSON.
nlohmann::json batch_of(const std::string& script) {
  const std::string prefix = "window.__zelkDeliver(";
  EXPECT_EQ(script.rfind(prefix, 0), 0u);
  return nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2));
}

TEST(EventQueue, WakesOncePerBatchAndDeliversInOrder) {
  EventQueue queue;
  int wakes = 0;
  queue.set_waker([&] { ++wakes; });
  queue.emit("serial-event", R"({"connection":1,"kind":"line","line":"a"})", Delivery::Droppable);
  queue.emit("serial-log-error", R"("File logging stopped: disk full")", Delivery::Required);
  queue.emit("serial-event", R"({"connection":1,"kind":"closed","line":""})", Delivery::Required);
  EXPECT_EQ(wakes, 1);

  const auto script = queue.drain().script;
  ASSERT_TRUE(script.has_value());
  const auto batch = batch_of(*script);
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[0][0], "serial-event");
  EXPECT_EQ(batch[0][1]["line"], "a");
  EXPECT_EQ(batch[1][1], "File logging stopped: disk full");
  EXPECT_EQ(batch[2][1]["kind"], "closed");

  EXPECT_FALSE(queue.drain().script.has_value());
  queue.emit("serial-event", "{}", Delivery::Required);
  EXPECT_EQ(wakes, 2);
}

TEST(EventQueue, EventsBeforeTheWindowExistsWaitForIt) {
  EventQueue queue;
  queue.emit("serial-event", "{}", Delivery::Required);
  int wakes = 0;
  queue.set_waker([&] { ++wakes; });
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(queue.drain().script.has_value());
}

TEST(EventQueue, ConcurrentEmittersLoseNothingAndKeepEachThreadsOrder) {
  EventQueue queue;
  std::atomic<int> wakes = 0;
  queue.set_waker([&] { ++wakes; });
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&queue, t] {
      for (int i = 0; i < kPerThread; ++i) {
        queue.emit("serial-event", nlohmann::json{{"connection", t}, {"line", i}}.dump(),
                   Delivery::Droppable);
      }
    });
  }
  std::vector<int> next(kThreads, 0);
  int delivered = 0;
  auto drain = [&] {
    while (auto script = queue.drain().script) {
      for (const auto& entry : batch_of(*script)) {
        const int t = entry[1]["connection"];
        EXPECT_EQ(entry[1]["line"].get<int>(), next[t]++);
        ++delivered;
      }
    }
  };
  while (delivered < kThreads * kPerThread) drain();
  for (auto& thread : threads) thread.join();
  drain();
  EXPECT_EQ(delivered, kThreads * kPerThread);
}

std::string serial_event(std::uint32_t connection, const char* kind, const std::string& line) {
  return serial::to_json(serial::SerialEvent{connection, kind, line});
}

// What a drain delivers, one "name payload" string per event.
std::vector<std::string> drained(EventQueue& queue) {
  std::vector<std::string> events;
  const auto script = queue.drain().script;
  if (!script) return events;
  for (const auto& entry : batch_of(*script)) {
    const auto& payload = entry[1];
    std::string text = entry[0].get<std::string>() + " ";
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
  EXPECT_TRUE(drained(queue).empty());
}

// Only the emitter's mark decides: the queue does not read payloads.
TEST(EventQueue, OnlyEventsMarkedDroppableAreDropped) {
  EventQueue queue(1);
  queue.emit("serial-event", serial_event(1, "line", "fills the queue"), Delivery::Droppable);
  queue.emit("serial-event", serial_event(1, "line", "kept: marked required"), Delivery::Required);
  queue.emit("other-event", R"({"n":1})", Delivery::Droppable);
  queue.emit("other-event", R"({"n":2})", Delivery::Droppable);
  EXPECT_EQ(drained(queue), (std::vector<std::string>{
                                "serial-event line:fills the queue",
                                "serial-event line:kept: marked required",
                                R"(serial-events-dropped {"count":2})",
                            }));
}

TEST(EventQueue, AnswersWakeTheLoopAndComeAfterNoEventOfTheirBatch) {
  EventQueue queue(1);
  int wakes = 0;
  queue.set_waker([&] { ++wakes; });
  queue.answer(7, "1null");
  EXPECT_EQ(wakes, 1);
  queue.emit("serial-event", serial_event(1, "line", "a"), Delivery::Droppable);
  // A full queue drops lines, never answers: the page waits for each of them.
  queue.emit("serial-event", serial_event(1, "line", "b"), Delivery::Droppable);
  queue.answer(8, "0Not connected");
  EXPECT_EQ(wakes, 1);

  Drained first = queue.drain();
  ASSERT_TRUE(first.script.has_value());
  ASSERT_EQ(first.answers.size(), 2u);
  EXPECT_EQ(first.answers[0].ticket, 7u);
  EXPECT_EQ(first.answers[0].reply, "1null");
  EXPECT_EQ(first.answers[1].ticket, 8u);
  EXPECT_EQ(first.answers[1].reply, "0Not connected");

  queue.answer(9, "1[]");
  EXPECT_EQ(wakes, 2);
  Drained second = queue.drain();
  EXPECT_FALSE(second.script.has_value());
  ASSERT_EQ(second.answers.size(), 1u);
  EXPECT_EQ(second.answers[0].ticket, 9u);
}

}  // namespace
}  // namespace zelk::shell
