#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/result.hpp"
#include "sim/command_reader.hpp"
#include "sim/device_host.hpp"
#include "sim/line_device.hpp"
#include "sim/open_watch.hpp"
#include "sim/output_pacer.hpp"
#include "sim/plug_timer.hpp"

namespace zelk::sim {

struct PtyHostSettings {
  bool full_speed = false;
  double bytes_per_second = 11520.0;            // 115200 baud, 8N1: ten bit times per byte
  std::optional<std::int64_t> unplug_after_ms;  // counted from the first open of the port
  std::optional<std::int64_t> replug_after_ms;  // an unplugged port comes back after this long
  std::optional<std::string> command_log;       // file that every received command is appended to
  char command_end = '\n';                      // what ends a command the program writes
  std::string line_end = "\n";                  // what follows each line of the device's output
};

// Serves a LineDevice on a pseudo-terminal. The slave side is what the program opens; this host
// keeps the master, reads command lines from it and writes the device's output, paced like the
// real serial link. A close of the slave (EIO on the master) ends the connection; the next open
// starts a new one. An unplug closes the master, so the program sees the end of the stream; with
// `replug_after_ms` a new pseudo-terminal is served afterwards (usually under another path).
class PtyHost final : public DeviceHost {
 public:
  static Result<std::unique_ptr<PtyHost>> open(LineDevice& device, PtyHostSettings settings);
  ~PtyHost() override;
  PtyHost(const PtyHost&) = delete;
  PtyHost& operator=(const PtyHost&) = delete;

  // The path the program opens: the current port's, or the last one's while unplugged.
  std::string slave_path() const override;
  // The current port's path; nothing while unplugged.
  std::optional<std::string> plugged_path() const override;
  // True while "unplug" has closed the master (for good, unless replugging).
  bool unplugged() const override { return unplugged_.load(); }
  // Unplugs now, as the unplug timer would.
  void unplug() override;

 private:
  PtyHost(LineDevice& device, PtyHostSettings settings, int master, int wake_read, int wake_write,
          std::string slave_path);
  // The host's thread: follows the link, serves commands and output, unplugs and replugs.
  void run();
  std::int64_t now_ms() const;
  // Sees the program open or close the port; takes commands written before a close.
  void follow_link(std::int64_t now);
  void take_commands(std::int64_t now);
  // Forgets everything of the connection that has ended.
  void end_link();
  // Closes the master as an unplug does; false when the port stays away for good.
  bool unplug(std::int64_t now);
  void wait_for_replug(std::int64_t now);
  void serve_output(std::int64_t now);
  void sleep_until_next();
  // The line rate the program set on the port, in baud (0 when unknown).
  int line_speed() const;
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
  // The host thread's own: how the link stands, what it heard and what waits to be sent.
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  bool connected_ = false;
  CommandReader commands_;
  OutputPacer pacer_;
  PlugTimer plug_;
  OpenWatch opens_;  // the current port's opens, watched while nobody holds it
  std::thread thread_;
};

}  // namespace zelk::sim
