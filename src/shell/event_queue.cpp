#include "shell/event_queue.hpp"

#include <nlohmann/json.hpp>

namespace zelk::shell {

void EventQueue::set_waker(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
  if (!pending_.empty() && wake_ && !wake_pending_) {
    wake_pending_ = true;
    wake_();
  }
}

void EventQueue::emit(std::string_view event, std::string payload_json) {
  std::string entry =
      "[" + nlohmann::json(std::string(event)).dump() + "," + std::move(payload_json) + "]";
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(entry));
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
