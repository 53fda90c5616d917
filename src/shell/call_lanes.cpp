/*
 * Runs each family's jobs in order on that family's own thread. submit finds or starts a lane and
 * queues the job, serve runs what the lane holds, and stop closes the lanes and joins them. Where
 * both locks are held, mutex_ is taken before the lane's.
 */
#include "shell/call_lanes.hpp"

#include <system_error>
#include <utility>

#include "base/thread_name.hpp"

namespace zelk::shell {

CallLanes::CallLanes(std::size_t max_calls, std::size_t max_bytes)
    : max_calls_(max_calls), max_bytes_(max_bytes) {}

CallLanes::~CallLanes() { stop(); }

bool CallLanes::submit(std::string_view family, std::size_t bytes, std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (stopped_) return false;
  auto found = lanes_.find(family);
  if (found == lanes_.end()) {
    auto lane = std::make_unique<Lane>();
    try {
      // Started before the lane enters the map, so a failed start leaves no lane behind and the
      // next submit tries again.
      lane->thread = std::thread(serve, std::ref(*lane));
    } catch (const std::system_error&) {
      return false;
    }
    found = lanes_.emplace(std::string(family), std::move(lane)).first;
  }
  Lane& lane = *found->second;
  {
    std::lock_guard lane_lock(lane.mutex);
    // A running job has left the queue but still counts in bytes: with 30 MiB held of 32, 2 more
    // fit and 3 are refused.
    if (lane.jobs.size() >= max_calls_ || lane.bytes + bytes > max_bytes_) return false;
    lane.jobs.emplace_back(bytes, std::move(job));
    lane.bytes += bytes;
  }
  lane.wake.notify_one();
  return true;
}

void CallLanes::serve(Lane& lane) {
  name_this_thread("zelk-calls");
  std::unique_lock lock(lane.mutex);
  for (;;) {
    lane.wake.wait(lock, [&lane] { return lane.closing || !lane.jobs.empty(); });
    if (lane.jobs.empty()) return;  // closing, and everything queued has run
    auto [bytes, job] = std::move(lane.jobs.front());
    lane.jobs.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // Nothing may leave the thread; the job's own caller has its answer or never will.
    }
    job = nullptr;  // its message goes before its bytes are given back
    lock.lock();
    lane.bytes -= bytes;
  }
}

void CallLanes::stop() {
  std::map<std::string, std::unique_ptr<Lane>, std::less<>> lanes;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    // Emptying the map under the lock means a second stop finds nothing to join.
    lanes.swap(lanes_);
  }
  for (auto& [family, lane] : lanes) {
    {
      std::lock_guard lock(lane->mutex);
      lane->closing = true;
    }
    lane->wake.notify_one();
  }
  for (auto& [family, lane] : lanes) lane->thread.join();
}

}  // namespace zelk::shell
