#include "shell/event_queue.hpp"

#include <nlohmann/json.hpp>

#include "main/event_names.hpp"

namespace zelk::shell {

EventQueue::EventQueue(std::size_t max_pending) : max_pending_(max_pending) {}

void EventQueue::set_waker(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
  if (!pending_.empty() || !answers_.empty()) wake_locked();
}

void EventQueue::wake_locked() {
  if (wake_ && !wake_pending_) {
    wake_pending_ = true;
    wake_();
  }
}

void EventQueue::emit(std::string_view event, std::string payload_json, Delivery delivery) {
  std::string entry =
      "[" + nlohmann::json(std::string(event)).dump() + "," + std::move(payload_json) + "]";
  std::lock_guard lock(mutex_);
  if (delivery == Delivery::Droppable && pending_.size() >= max_pending_) {
    if (dropped_ == 0) {
      dropped_at_ = pending_.size();
      pending_.emplace_back();  // filled in with the count when drained
    }
    ++dropped_;
  } else {
    pending_.push_back(std::move(entry));
  }
  wake_locked();
}

void EventQueue::answer(std::uint64_t ticket, std::string reply) {
  std::lock_guard lock(mutex_);
  answers_.push_back(CallAnswer{ticket, std::move(reply)});
  wake_locked();
}

Drained EventQueue::drain() {
  std::vector<std::string> batch;
  Drained drained;
  {
    std::lock_guard lock(mutex_);
    wake_pending_ = false;
    batch.swap(pending_);
    drained.answers.swap(answers_);
    if (dropped_ > 0) {
      batch[dropped_at_] = "[\"" + std::string(kLinesDroppedName) +
                           "\",{\"count\":" + std::to_string(dropped_) + "}]";
      dropped_ = 0;
    }
  }
  if (batch.empty()) return drained;
  std::size_t size = 32;
  for (const std::string& entry : batch) size += entry.size() + 1;
  std::string script;
  script.reserve(size);
  script += "window.__zelkDeliver([";
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (i != 0) script += ',';
    script += batch[i];
  }
  script += "]);";
  drained.script = std::move(script);
  return drained;
}

}  // namespace zelk::shell
