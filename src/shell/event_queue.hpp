#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "main/event_sink.hpp"

namespace zelk::shell {

// Pending events at most before droppable ones are dropped. A live page drains the queue on
// every main-loop turn; the densest stream the link carries is about 1,150 lines a second
// (11,520 bytes/s, lines of about 10 bytes), so this holds over 14 s of it. Only a page that has
// stopped draining reaches it, and then the queue costs at most this many 4 KB lines (64 MB)
// instead of growing until the program runs out of memory.
inline constexpr std::size_t kMaxPendingEvents = 16384;

// Events reach the page at most once per this interval, however many lines arrived in it: each
// delivery costs both processes about 0.8 ms of CPU whatever it carries (a batch of 60 lines
// costs little more than one), so on a steady stream the delivery, not the lines, is the cost.
// Once per frame of the page (it draws at most ten times a second) is all it can show; the page
// draws a delivery at once, so a line is drawn within about 130 ms of its arrival.
inline constexpr std::chrono::milliseconds kDeliveryInterval{100};

// The same while nobody sees the page (its window minimised or unmapped): it draws nothing then,
// and takes its lines once a second, as often as a recording samples them and well inside the
// 1.5 s after which a sample leaves out a fast reading; an alarm is said at most a second late.
// Each delivery costs both processes about 1 ms whatever it carries, so this takes the hidden
// window's cost down by about a third of a per cent of a core against four a second.
inline constexpr std::chrono::milliseconds kHiddenDeliveryInterval{1000};

using QueueClock = std::chrono::steady_clock;

// How often the queue delivers events, and its clock (a test passes its own).
struct DeliveryPacing {
  std::chrono::milliseconds interval{0};
  std::chrono::milliseconds hidden_interval{0};  // while the page is hidden
  std::function<QueueClock::time_point()> now = [] { return QueueClock::now(); };
};

// The settled call the page is waiting for: `ticket` is the shell's number for it, `reply` the
// bridge reply text.
struct CallAnswer {
  std::uint64_t ticket;
  std::string reply;
};

// What one main-loop turn hands to the page.
struct Drained {
  // Every queued event, in order, as a JSON array of [name, payload]; none when empty.
  std::optional<std::string> events;
  std::vector<CallAnswer> answers;  // in the order the calls settled
};

// Collects events and call answers from any thread and hands them to the main loop in batches:
// the first item after a drain asks the loop for one wake; the loop then hands all queued events
// to the page in one call and returns the answers. Events wait until the pacing interval since the
// last delivery has passed; an answer is handed over at once and takes the events queued before
// it along. No GTK here, so the batching is testable on its own.
class EventQueue final : public EventSink {
 public:
  explicit EventQueue(std::size_t max_pending = kMaxPendingEvents, DeliveryPacing pacing = {});

  // Asks the loop to drain `delay` from now; called from the emitting thread, or from `drain`
  // when events must wait for the interval.
  using Waker = std::function<void(std::chrono::milliseconds delay)>;
  void set_waker(Waker wake);

  // Once `max_pending` events wait, a droppable event is dropped and counted; a required one
  // is still queued, in order. The page learns how many it missed from one
  // "serial-events-dropped" {"count": n} at the place of the first one dropped.
  void emit(std::string_view event, std::string payload_json, Delivery delivery) override;

  // Queues the answer of a settled call. Answers are never dropped: the calls waiting for them
  // are bounded by the shell's call queues.
  void answer(std::uint64_t ticket, std::string reply);

  Drained drain();

  // Whether the page is hidden: events then wait for `hidden_interval` instead of `interval`.
  // Events that waited are due at once when the page is shown again.
  void set_page_hidden(bool hidden) override;

 private:
  // Asks for a wake at `at` unless one at or before it is already asked for.
  void wake_locked(QueueClock::time_point at);
  QueueClock::time_point events_due_locked(QueueClock::time_point now) const;
  std::chrono::milliseconds interval_locked() const;

  const std::size_t max_pending_;
  const DeliveryPacing pacing_;
  std::mutex mutex_;
  std::vector<std::string> pending_;  // "[name,payload]" entries
  std::vector<CallAnswer> answers_;
  std::size_t dropped_ = 0;     // events dropped since the last drain
  std::size_t dropped_at_ = 0;  // the entry that reports them, when dropped_ > 0
  // The earliest wake asked for and not yet taken by a drain.
  std::optional<QueueClock::time_point> wake_at_;
  std::optional<QueueClock::time_point> delivered_at_;  // the last batch handed out
  bool page_hidden_ = false;
  Waker wake_;
};

}  // namespace zelk::shell
