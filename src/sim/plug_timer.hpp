#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace zelk::sim {

// When the simulated interface is pulled out and put back: unplugged `unplug_after_ms` after the
// first open of its port, back `replug_after_ms` after that, and the unplug timer starts again
// with the next open. Times are the host's milliseconds.
class PlugTimer {
 public:
  PlugTimer(std::optional<std::int64_t> unplug_after_ms,
            std::optional<std::int64_t> replug_after_ms)
      : unplug_after_ms_(unplug_after_ms), replug_after_ms_(replug_after_ms) {}

  // The program opened the port: starts the unplug timer unless it runs already.
  void link_opened(std::int64_t now) {
    if (unplug_after_ms_ && unplug_at_ == kNever) unplug_at_ = now + *unplug_after_ms_;
  }
  bool unplug_due(std::int64_t now) const { return now >= unplug_at_; }
  // When the unplug timer runs out; nothing while it does not run.
  std::optional<std::int64_t> unplug_at() const {
    return unplug_at_ == kNever ? std::nullopt : std::optional(unplug_at_);
  }

  // The port was unplugged: false when it stays away for good.
  bool unplugged(std::int64_t now) {
    unplug_at_ = kNever;
    if (!replug_after_ms_) return false;
    replug_at_ = now + *replug_after_ms_;
    return true;
  }
  bool replug_due(std::int64_t now) const { return replug_at_ && now >= *replug_at_; }
  // Milliseconds until the port comes back; only meaningful while unplugged.
  std::int64_t until_replug(std::int64_t now) const { return replug_at_ ? *replug_at_ - now : 0; }
  void replugged() { replug_at_.reset(); }

 private:
  const std::optional<std::int64_t> unplug_after_ms_;
  const std::optional<std::int64_t> replug_after_ms_;
  // A plain time with a far-off value for "not running": GCC's sanitizer builds take an empty
  // optional's payload for an uninitialised read.
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
  std::int64_t unplug_at_ = kNever;
  std::optional<std::int64_t> replug_at_;
};

}  // namespace zelk::sim
