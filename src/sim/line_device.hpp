#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk::sim {

// What sits behind the simulated serial link: fed command lines and the time, it produces output
// lines. Times are milliseconds on the host's monotonic clock since the host started. The lines
// of a connection stay with it: opening or closing the port forgets those not taken.
class LineDevice {
 public:
  virtual ~LineDevice() = default;
  // The computer opened the port: a new connection starts.
  void link_opened(std::int64_t now_ms) {
    link_open_ = true;
    output_.clear();
    opened(now_ms);
  }
  // The computer closed the port (or the link went away).
  void link_closed(std::int64_t now_ms) {
    link_open_ = false;
    output_.clear();
    closed(now_ms);
  }
  // One command line, without its line feed.
  virtual void receive(std::string_view line, std::int64_t now_ms) = 0;
  // Runs everything that falls due up to now_ms.
  virtual void advance(std::int64_t now_ms) = 0;
  // The lines produced so far, oldest first, without line feeds; the device forgets them.
  std::vector<std::string> take_output() { return std::exchange(output_, {}); }
  // When advance() next has something to do.
  virtual std::int64_t next_due_ms() const = 0;
  // The host could not send this many lines (its queue was full).
  virtual void note_dropped(std::uint64_t /*lines*/) {}
  // The line rate the program set on the port, told before each command (0 when unknown).
  virtual void note_line_rate(int /*baud*/) {}
  // True once when the device drops its USB link, as an unplug does.
  virtual bool take_unplug_request() { return false; }

 protected:
  // What a new connection starts from, and what a closed one leaves.
  virtual void opened(std::int64_t now_ms) = 0;
  virtual void closed(std::int64_t /*now_ms*/) {}
  bool link_open() const { return link_open_; }
  void emit(std::string line) { output_.push_back(std::move(line)); }

 private:
  bool link_open_ = false;
  std::vector<std::string> output_;
};

}  // namespace zelk::sim
