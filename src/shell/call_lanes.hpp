#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zelk::shell {

// Calls waiting in one family at most. The page keeps at most one call of a kind in flight and
// sends a vehicle's up to 67 arming commands one after another, so only a runaway page gets
// here; it is refused instead of queueing without end.
inline constexpr std::size_t kMaxWaitingCalls = 256;
// Message bytes held by one family's waiting calls at most: four of the largest messages the
// bridge takes (8 MiB each), however many calls that is.
inline constexpr std::size_t kMaxWaitingBytes = std::size_t{32} * 1024 * 1024;

// One thread per family of commands: a family's jobs run one at a time in the order they came,
// different families side by side. A family's thread starts with its first job; there are as
// many as the router has families.
class CallLanes {
 public:
  explicit CallLanes(std::size_t max_calls = kMaxWaitingCalls,
                     std::size_t max_bytes = kMaxWaitingBytes);
  ~CallLanes();
  CallLanes(const CallLanes&) = delete;
  CallLanes& operator=(const CallLanes&) = delete;

  // Queues `job`, which holds `bytes` of message, behind the family's earlier jobs. False when
  // the family is full, its thread cannot be started, or the lanes have stopped. A job must not
  // throw; one that does is ended there.
  bool submit(std::string_view family, std::size_t bytes, std::function<void()> job);

  // Takes no more jobs, lets every family finish what it holds and joins the threads.
  void stop();

 private:
  struct Lane {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<std::size_t, std::function<void()>>> jobs;
    std::size_t bytes = 0;  // held by the queued jobs and the one running
    bool closing = false;
    std::thread thread;
  };
  static void serve(Lane& lane);

  const std::size_t max_calls_;
  const std::size_t max_bytes_;
  std::mutex mutex_;
  bool stopped_ = false;
  std::map<std::string, std::unique_ptr<Lane>, std::less<>> lanes_;
};

}  // namespace zelk::shell
