#include "shell/event_queue.hpp"

#include <nlohmann/json.hpp>

namespace zelk::shell {
namespace {

// A serial-event payload starts {"connection":N,"kind":"...": its fields have a fixed order.
bool is_line_event(std::string_view event, std::string_view payload) {
  constexpr std::string_view kStart = R"({"connection":)";
  constexpr std::string_view kLineKind = R"(,"kind":"line")";
  if (event != "serial-event" || !payload.starts_with(kStart)) return false;
  const std::size_t digits_end = payload.find_first_not_of("0123456789", kStart.size());
  return digits_end != std::string_view::npos && payload.substr(digits_end).starts_with(kLineKind);
}

}  // namespace

EventQueue::EventQueue(std::size_t max_pending) : max_pending_(max_pending) {}

void EventQueue::set_waker(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
  if (!pending_.empty() && wake_ && !wake_pending_) {
    wake_pending_ = true;
    wake_();
  }
}

void EventQueue::emit(std::string_view event, std::string payload_json) {
  const bool droppable = is_line_event(event, payload_json);
  std::string entry =
      "[" + nlohmann::json(std::string(event)).dump() + "," + std::move(payload_json) + "]";
  std::lock_guard lock(mutex_);
  if (droppable && pending_.size() >= max_pending_) {
    if (dropped_ == 0) {
      dropped_at_ = pending_.size();
      pending_.emplace_back();  // filled in with the count when drained
    }
    ++dropped_;
  } else {
    pending_.push_back(std::move(entry));
  }
  if (wake_ && !wake_pending_) {
    wake_pending_ = true;
    wake_();
  }
}

std::optional<std::string> EventQueue::drain_script() {
  std::vector<std::string> batch;
  {
    std::lock_guard lock(mutex_);
    wake_pending_ = false;
    batch.swap(pending_);
    if (dropped_ > 0) {
      batch[dropped_at_] = "[\"" + std::string(kEventsDroppedEvent) +
                           "\",{\"count\":" + std::to_string(dropped_) + "}]";
      dropped_ = 0;
    }
  }
  if (batch.empty()) return std::nullopt;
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
  return script;
}

}  // namespace zelk::shell
