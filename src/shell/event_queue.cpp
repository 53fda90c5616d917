/*
 * Gathers events and call answers under one mutex and hands them out in batches. emit and answer
 * queue an item and ask the waker for a drain, at once for an answer and at the paced time for
 * events. drain takes what is due, or asks for a later wake when only early events wait. The batch
 * text is joined after the lock is released.
 */
#include "shell/event_queue.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "main/event_names.hpp"

namespace zelk::shell {

EventQueue::EventQueue(std::size_t max_pending, DeliveryPacing pacing)
    : max_pending_(max_pending), pacing_(std::move(pacing)) {}

void EventQueue::set_waker(Waker wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
  // A wake asked of the previous waker would otherwise suppress requests to the new one.
  wake_at_.reset();
  if (!answers_.empty()) {
    wake_locked(pacing_.now());
  } else if (!pending_.empty()) {
    wake_locked(events_due_locked(pacing_.now()));
  }
}

std::chrono::milliseconds EventQueue::interval_locked() const {
  return page_hidden_ ? std::max(pacing_.interval, pacing_.hidden_interval) : pacing_.interval;
}

QueueClock::time_point EventQueue::events_due_locked(QueueClock::time_point now) const {
  if (!delivered_at_) return now;
  return std::max(now, *delivered_at_ + interval_locked());
}

void EventQueue::set_page_hidden(bool hidden) {
  std::lock_guard lock(mutex_);
  page_hidden_ = hidden;
  if (!pending_.empty()) wake_locked(events_due_locked(pacing_.now()));
}

void EventQueue::wake_locked(QueueClock::time_point at) {
  if (!wake_ || (wake_at_ && *wake_at_ <= at)) return;
  wake_at_ = at;
  // Rounded up, since a wake even slightly early would find the events not yet due: 99.2 ms left
  // becomes 100.
  const auto delay = std::chrono::ceil<std::chrono::milliseconds>(
      std::max(at - pacing_.now(), QueueClock::duration{}));
  // Runs with mutex_ held, so the waker must not call back into the queue.
  wake_(delay);
}

void EventQueue::emit(std::string_view event, std::string payload_json, Delivery delivery) {
  std::string entry =
      "[" + nlohmann::json(std::string(event)).dump() + "," + std::move(payload_json) + "]";
  std::lock_guard lock(mutex_);
  if (delivery == Delivery::Droppable && pending_.size() >= max_pending_) {
    if (dropped_ == 0) {
      // The index stays valid because pending_ only grows until drain swaps it out whole. With a
      // limit of 3, the first drop reserves entry 3 and later required events follow it.
      dropped_at_ = pending_.size();
      pending_.emplace_back();  // filled in with the count when drained
    }
    ++dropped_;
  } else {
    pending_.push_back(std::move(entry));
  }
  wake_locked(events_due_locked(pacing_.now()));
}

void EventQueue::answer(std::uint64_t ticket, std::string reply) {
  std::lock_guard lock(mutex_);
  answers_.push_back(CallAnswer{ticket, std::move(reply)});
  wake_locked(pacing_.now());
}

Drained EventQueue::drain() {
  std::vector<std::string> batch;
  Drained drained;
  {
    std::lock_guard lock(mutex_);
    const QueueClock::time_point now = pacing_.now();
    // This wake is taken; one asked for later still comes and is kept in mind.
    if (wake_at_ && *wake_at_ <= now) wake_at_.reset();
    drained.answers.swap(answers_);
    // An answer takes the events queued before it along, so the page sees them first.
    if (drained.answers.empty() && !pending_.empty() && events_due_locked(now) > now) {
      // Events and the drop count stay queued untouched for the later wake.
      wake_locked(events_due_locked(now));
      return drained;
    }
    batch.swap(pending_);
    if (!batch.empty()) delivered_at_ = now;
    if (dropped_ > 0) {
      batch[dropped_at_] = "[\"" + std::string(kLinesDroppedName) +
                           "\",{\"count\":" + std::to_string(dropped_) + "}]";
      dropped_ = 0;
    }
  }
  if (batch.empty()) return drained;
  // Two brackets plus a comma per entry, one more than needed: entries of 10 and 20 bytes reserve
  // 34 and fill 33.
  std::size_t size = 2;
  for (const std::string& entry : batch) size += entry.size() + 1;
  std::string events;
  events.reserve(size);
  events += '[';
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (i != 0) events += ',';
    events += batch[i];
  }
  events += ']';
  drained.events = std::move(events);
  return drained;
}

}  // namespace zelk::shell
