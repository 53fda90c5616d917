#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "sim/command_reader.hpp"
#include "sim/device_host.hpp"
#include "sim/line_device.hpp"
#include "sim/output_pacer.hpp"
#include "sim/plug_timer.hpp"
#include "sim/pty_host.hpp"

namespace zelk::sim {

// Serves a LineDevice on a loopback TCP port, as a Wi-Fi adapter serves its ELM327: one
// connection at a time (a second caller waits until the first has gone), paced like the serial
// line behind the adapter's radio. The caller's close ends the connection; an unplug closes it
// and stops listening until the replug, when the same port is served again.
class TcpHost final : public DeviceHost {
 public:
  // `port` 0 takes any free port; slave_path() names the one taken.
  static Result<std::unique_ptr<TcpHost>> open(LineDevice& device, PtyHostSettings settings,
                                               std::uint16_t port);
  ~TcpHost() override;
  TcpHost(const TcpHost&) = delete;
  TcpHost& operator=(const TcpHost&) = delete;

  std::string slave_path() const override;
  std::optional<std::string> plugged_path() const override;
  bool unplugged() const override { return unplugged_.load(); }
  void unplug() override;

 private:
  TcpHost(LineDevice& device, PtyHostSettings settings, UniqueFd listener, std::uint16_t port,
          UniqueFd wake_read, UniqueFd wake_write);
  void run();
  std::int64_t now_ms() const;
  void accept_caller(std::int64_t now);
  // Takes the caller's commands; false once the caller has gone.
  bool serve_caller(std::int64_t now, short events);
  void end_caller(std::int64_t now);
  // Stops listening as an unplug does; false when the port stays away for good.
  bool pull_plug(std::int64_t now);
  void sleep_until_next(std::int64_t now);

  LineDevice& device_;
  PtyHostSettings settings_;
  UniqueFd listener_;
  const std::uint16_t port_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> unplug_now_{false};
  std::atomic<bool> unplugged_{false};
  // The host thread's own.
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  UniqueFd caller_;
  CommandReader commands_;
  OutputPacer pacer_;
  PlugTimer plug_;
  std::thread thread_;
};

}  // namespace zelk::sim
