#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::sim {

// What sits behind the simulated serial link: fed command lines and the time, it produces output
// lines. Times are milliseconds on the host's monotonic clock since the host started.
class LineDevice {
 public:
  virtual ~LineDevice() = default;
  // The computer opened the port: a new connection starts.
  virtual void link_opened(std::int64_t now_ms) = 0;
  // The computer closed the port (or the link went away).
  virtual void link_closed(std::int64_t now_ms) = 0;
  // One command line, without its line feed.
  virtual void receive(std::string_view line, std::int64_t now_ms) = 0;
  // Runs everything that falls due up to now_ms.
  virtual void advance(std::int64_t now_ms) = 0;
  // The lines produced so far, oldest first, without line feeds; the device forgets them.
  virtual std::vector<std::string> take_output() = 0;
  // When advance() next has something to do.
  virtual std::int64_t next_due_ms() const = 0;
  // The host could not send this many lines (its queue was full).
  virtual void note_dropped(std::uint64_t lines) = 0;
  // The line rate the program set on the port, told before each command (0 when unknown).
  virtual void note_line_rate(int /*baud*/) {}
  // True once when the device drops its USB link, as an unplug does.
  virtual bool take_unplug_request() { return false; }
};

}  // namespace zelk::sim
