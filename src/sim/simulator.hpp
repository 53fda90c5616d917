#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "sim/device_host.hpp"
#include "sim/line_device.hpp"
#include "sim/sim_options.hpp"

namespace zelk::sim {

// The line rate of the simulated ELM327's pacing.
inline constexpr int kElm327BaudRate = 38400;

// A simulated interface plugged into a car, served in this process on a pseudo-terminal (or, with
// `tcp`, on a loopback TCP port).
// Runs from start() until destruction.
class Simulator {
 public:
  // options: the comma-separated option text of "--simulate=..." (see sim_options.hpp).
  static Result<std::unique_ptr<Simulator>> start(std::string_view options);
  static Result<std::unique_ptr<Simulator>> start(const SimOptions& options);

  // The port's path; after a replug usually another one.
  std::string slave_path() const { return host_->slave_path(); }
  // The port's path while it is plugged in.
  std::optional<std::string> plugged_path() const { return host_->plugged_path(); }
  bool unplugged() const { return host_->unplugged(); }
  // The adapter's USB serial number: the same across replugs, whatever path the port comes back
  // under, and different for another seed.
  std::string usb_serial() const { return usb_serial_; }
  // Pulls the plug now (the program sees the end of the stream); see `replug` in the options.
  void unplug() { host_->unplug(); }

 private:
  explicit Simulator(const SimOptions& options);

  // The interface's firmware, or an ELM327 adapter with `elm327`. Declared first: the host's
  // thread uses it until joined.
  std::unique_ptr<LineDevice> device_;
  std::string usb_serial_;
  std::unique_ptr<DeviceHost> host_;
};

}  // namespace zelk::sim
