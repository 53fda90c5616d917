#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "main/event_sink.hpp"

namespace zelk::shell {

// Collects events from any thread and hands them to the main loop in batches: the first
// event after a drain wakes the loop once; the loop then turns the whole queue into one
// script call. No GTK here, so the batching is testable on its own.
class EventQueue final : public EventSink {
 public:
  // Called (from the emitting thread) when the queue goes from drained to pending.
  void set_waker(std::function<void()> wake);

  void emit(std::string_view event, std::string payload_json) override;

  // The script that delivers everything queued so far, in order; nullopt when empty.
  std::optional<std::string> drain_script();

 private:
  std::mutex mutex_;
  std::vector<std::string> pending_;  // "[name,payload]" entries
  bool wake_pending_ = false;
  std::function<void()> wake_;
};

}  // namespace zelk::shell
