/*
 * Gathers events in arrival order behind one mutex, so one thread can emit while another waits or
 * inspects. Each emit appends and then wakes the waiters, which test their condition against the
 * whole history, so an event that came before the wait still counts. Readers work on copies taken
 * under the lock.
 */
#pragma once

// An EventSink that keeps every event and lets a test wait for a condition on them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/event_sink.hpp"
#include "support/pty_device.hpp"

namespace zelk::testing {

struct Emitted {
  std::string name;
  std::string payload;
  Delivery delivery = Delivery::Required;
};

// One serial-event, decoded.
struct Seen {
  std::uint32_t connection;
  std::string kind;
  std::string line;
  bool operator==(const Seen&) const = default;
};

// Failed comparisons stay readable: {7, "line", "OK"} prints as 7/line/OK.
inline void PrintTo(const Seen& s, std::ostream* os) {
  *os << s.connection << '/' << s.kind << '/' << s.line;
}

class RecordingSink final : public EventSink {
 public:
  void emit(std::string_view event, std::string payload_json, Delivery delivery) override {
    {
      std::lock_guard lock(mutex_);
      emitted_.push_back({std::string(event), std::move(payload_json), delivery});
    }
    changed_.notify_all();
  }

  std::vector<Emitted> emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

  std::vector<Seen> serial_events() const {
    std::vector<Seen> seen;
    // The loop walks a snapshot, so JSON parsing doesn't hold up emitters.
    for (const Emitted& e : emitted()) {
      if (e.name != "serial-event") continue;
      const auto json = nlohmann::json::parse(e.payload);
      // All three keys must be present, since operator[] on a const json can't insert a missing
      // one.
      seen.push_back({json["connection"].get<std::uint32_t>(), json["kind"].get<std::string>(),
                      json["line"].get<std::string>()});
    }
    return seen;
  }

  // True once `done` holds for the events so far; false when the patience runs out.
  bool wait_for(const std::function<bool(const std::vector<Emitted>&)>& done) const {
    std::unique_lock lock(mutex_);
    // `done` runs with the mutex held: it must use the vector it is given, as calling emitted() or
    // count() would lock the same non-recursive mutex again.
    return changed_.wait_for(lock, kPatience, [&] { return done(emitted_); });
  }

  bool wait_for_serial_event(const std::string& kind) const {
    return wait_for([&kind](const std::vector<Emitted>& all) {
      for (const Emitted& e : all) {
        // The name is checked first, so payloads of other events are never parsed here.
        if (e.name == "serial-event" && nlohmann::json::parse(e.payload)["kind"] == kind)
          return true;
      }
      return false;
    });
  }

  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return emitted_.size();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Emitted> emitted_;
};

}  // namespace zelk::testing
