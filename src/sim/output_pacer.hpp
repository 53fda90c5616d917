#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelk::sim {

// Output waiting for the link: about 5.7 s at 115200 baud. A reader that stalls longer loses
// whole lines, counted as dropped, instead of the simulator growing without bound.
inline constexpr std::size_t kOutputLimit = std::size_t{64} * 1024;

// The device's output on its way to the port, written no faster than the real serial link
// carries it (unless at full speed). A pseudo-terminal does not pace bytes by itself.
class OutputPacer {
 public:
  // `line_end` follows every queued line: a line feed for the interface, nothing for a device
  // that writes its own line ends and prompts.
  OutputPacer(double bytes_per_second, bool full_speed, std::string line_end = "\n");

  // Queues each line and a line feed while they fit within kOutputLimit; returns how many lines
  // did not.
  std::uint64_t queue(const std::vector<std::string>& lines);

  // Writes what the pace allows now. When the program takes no bytes, waits_for_room() says so
  // until the next write.
  void write(int fd);
  bool waits_for_room() const { return waits_for_room_; }

  // `wait_ms`, shortened to when the next bytes may go.
  int limit_wait(int wait_ms) const;

  // A new connection: nothing earned yet.
  void restart();
  // Drops what waits: its connection has ended.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;

  std::size_t waiting() const { return pending_.size() - offset_; }

  const double bytes_per_second_;
  const bool full_speed_;
  const std::string line_end_;
  std::string pending_;  // bytes not yet written, from offset_ on
  std::size_t offset_ = 0;
  bool waits_for_room_ = false;
  double credit_ = 0;  // bytes the pace allows now
  Clock::time_point credit_clock_ = Clock::now();
};

}  // namespace zelk::sim
