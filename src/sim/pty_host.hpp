#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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
  std::optional<std::int64_t> replug_after_ms;  // an unplugged port comes back after this long
  std::optional<std::string> command_log;       // file that every received command is appended to
};

// Serves a LineDevice on a pseudo-terminal. The slave side is what the program opens; this host
// keeps the master, reads command lines from it and writes the device's output, paced like the
// real serial link. A close of the slave (EIO on the master) ends the connection; the next open
// starts a new one. An unplug closes the master, so the program sees the end of the stream; with
// `replug_after_ms` a new pseudo-terminal is served afterwards (usually under another path).
class PtyHost {
 public:
  static Result<std::unique_ptr<PtyHost>> open(LineDevice& device, PtyHostSettings settings);
  ~PtyHost();
  PtyHost(const PtyHost&) = delete;
  PtyHost& operator=(const PtyHost&) = delete;

  // The path the program opens: the current port's, or the last one's while unplugged.
  std::string slave_path() const;
  // The current port's path; nothing while unplugged.
  std::optional<std::string> plugged_path() const;
  // True while "unplug" has closed the master (for good, unless replugging).
  bool unplugged() const { return unplugged_.load(); }
  // Unplugs now, as the unplug timer would.
  void unplug();

 private:
  PtyHost(LineDevice& device, PtyHostSettings settings, int master, int wake_read, int wake_write,
          std::string slave_path);
  void run();
  void wake();
  bool replug();

  LineDevice& device_;
  PtyHostSettings settings_;
  int master_;
  int wake_read_;
  int wake_write_;
  mutable std::mutex path_mutex_;
  std::string slave_path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> unplug_now_{false};
  std::atomic<bool> unplugged_{false};
  std::thread thread_;
};

}  // namespace zelk::sim
