#include "shell/event_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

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
  queue.emit("serial-event", R"({"connection":1,"kind":"line","line":"a"})");
  queue.emit("serial-log-error", R"("File logging stopped: disk full")");
  queue.emit("serial-event", R"({"connection":1,"kind":"closed","line":""})");
  EXPECT_EQ(wakes, 1);

  const auto script = queue.drain_script();
  ASSERT_TRUE(script.has_value());
  const auto batch = batch_of(*script);
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[0][0], "serial-event");
  EXPECT_EQ(batch[0][1]["line"], "a");
  EXPECT_EQ(batch[1][1], "File logging stopped: disk full");
  EXPECT_EQ(batch[2][1]["kind"], "closed");

  EXPECT_FALSE(queue.drain_script().has_value());
  queue.emit("serial-event", "{}");
  EXPECT_EQ(wakes, 2);
}

TEST(EventQueue, EventsBeforeTheWindowExistsWaitForIt) {
  EventQueue queue;
  queue.emit("serial-event", "{}");
  int wakes = 0;
  queue.set_waker([&] { ++wakes; });
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(queue.drain_script().has_value());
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
        queue.emit("serial-event", nlohmann::json{{"connection", t}, {"line", i}}.dump());
      }
    });
  }
  std::vector<int> next(kThreads, 0);
  int delivered = 0;
  auto drain = [&] {
    while (auto script = queue.drain_script()) {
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

}  // namespace
}  // namespace zelk::shell
