#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "main/event_sink.hpp"

namespace zelk::shell {

// Pending events at most before "line" events are dropped. A live page drains the queue on
// every main-loop turn; the densest stream the link carries is about 1,150 lines a second
// (11,520 bytes/s, lines of about 10 bytes), so this holds over 14 s of it. Only a page that has
// stopped draining reaches it, and then the queue costs at most this many 4 KB lines (64 MB)
// instead of growing until the program runs out of memory.
inline constexpr std::size_t kMaxPendingEvents = 16384;

// Sent in place of the "line" events dropped while the queue was full, at the position of the
// first of them: {"count": number of lines dropped}.
inline constexpr const char* kEventsDroppedEvent = "serial-events-dropped";

// Collects events from any thread and hands them to the main loop in batches: the first
// event after a drain wakes the loop once; the loop then turns the whole queue into one
// script call. No GTK here, so the batching is testable on its own.
class EventQueue final : public EventSink {
 public:
  explicit EventQueue(std::size_t max_pending = kMaxPendingEvents);

  // Called (from the emitting thread) when the queue goes from drained to pending.
  void set_waker(std::function<void()> wake);

  // Once `max_pending` events wait, a `serial-event` of kind "line" is dropped and counted;
  // every other event ("error", "closed", log errors) is still queued, in order.
  void emit(std::string_view event, std::string payload_json) override;

  // The script that delivers everything queued so far, in order; nullopt when empty.
  std::optional<std::string> drain_script();

 private:
  const std::size_t max_pending_;
  std::mutex mutex_;
  std::vector<std::string> pending_;  // "[name,payload]" entries
  std::size_t dropped_ = 0;           // lines dropped since the last drain
  std::size_t dropped_at_ = 0;        // the entry that reports them, when dropped_ > 0
  bool wake_pending_ = false;
  std::function<void()> wake_;
};

}  // namespace zelk::shell
