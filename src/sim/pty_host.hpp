#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/result.hpp"
#include "sim/line_device.hpp"

namespace zelk::sim {

struct PtyHostSettings {
  bool full_speed = false;
  double bytes_per_second = 11520.0;            // 115200 baud, 8N1: ten bit times per byte
  std::optional<std::int64_t> unplug_after_ms;  // counted from the first open of the port
  std::optional<std::string> command_log;       // file that every received command is appended to
};

// Serves a LineDevice on a pseudo-terminal. The slave side is what the program opens; this host
// keeps the master, reads command lines from it and writes the device's output, paced like the
// real serial link. A close of the slave (EIO on the master) ends the connection; the next open
// starts a new one.
class PtyHost {
 public:
  static Result<std::unique_ptr<PtyHost>> open(LineDevice& device, PtyHostSettings settings);
  ~PtyHost();
  PtyHost(const PtyHost&) = delete;
  PtyHost& operator=(const PtyHost&) = delete;

  const std::string& slave_path() const { return slave_path_; }
  // True once "unplug" has closed the master for good.
  bool unplugged() const { return unplugged_.load(); }

 private:
  PtyHost(LineDevice& device, PtyHostSettings settings, int master, int wake_read, int wake_write,
          std::string slave_path);
  void run();

  LineDevice& device_;
  PtyHostSettings settings_;
  int master_;
  int wake_read_;
  int wake_write_;
  std::string slave_path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> unplugged_{false};
  std::thread thread_;
};

}  // namespace zelk::sim
