/*
 * Builds a running simulator from option text or parsed options by joining one simulated device to
 * one host that serves it. The text form parses and hands over to the other, which creates the
 * device first, copies the link settings out of the options, and then opens a TCP or
 * pseudo-terminal host on that device. A failure to parse or to open comes back as the result's
 * error, and no half-started simulator reaches the caller.
 */
#include "sim/simulator.hpp"

#include "sim/elm327_device.hpp"
#include "sim/firmware.hpp"
#include "sim/pty_host.hpp"
#include "sim/tcp_host.hpp"

namespace zelk::sim {

Result<std::unique_ptr<Simulator>> Simulator::start(std::string_view options) {
  auto parsed = parse_sim_options(options);
  if (!parsed.ok()) return Result<std::unique_ptr<Simulator>>::failure(parsed.error());
  return start(parsed.value());
}

Simulator::Simulator(const SimOptions& options)
    : usb_serial_("ZSIM" + std::to_string(options.seed)) {
  if (options.elm327) {
    device_ = std::make_unique<Elm327Device>(options);
  } else {
    device_ = std::make_unique<Firmware>(options);
  }
}

Result<std::unique_ptr<Simulator>> Simulator::start(const SimOptions& options) {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<Simulator> simulator(new Simulator(options));
  PtyHostSettings settings;
  settings.full_speed = options.full_speed;
  settings.unplug_after_ms = options.unplug_after_ms;
  settings.replug_after_ms = options.replug_after_ms;
  settings.command_log = options.command_log;
  // Set before either host opens, because TcpHost builds its command reader and pacer from these
  // settings in its constructor. 38400 baud at ten bits a byte gives 3840 bytes/s.
  if (options.elm327) {
    // The rate most adapters ship with; commands end with a carriage return, and the adapter
    // writes its own line ends and prompt.
    settings.bytes_per_second = kElm327BaudRate / 10.0;
    settings.command_end = '\r';
    settings.line_end.clear();
  }
  if (options.tcp_port) {
    // The host keeps a reference to the device, which stays valid because the simulator owns both
    // and destroys host_ before device_.
    auto host =
        TcpHost::open(*simulator->device_, settings, static_cast<std::uint16_t>(*options.tcp_port));
    if (!host.ok()) return Result<std::unique_ptr<Simulator>>::failure(host.error());
    simulator->host_ = std::move(host.value());
    return simulator;
  }
  auto host = PtyHost::open(*simulator->device_, settings);
  if (!host.ok()) return Result<std::unique_ptr<Simulator>>::failure(host.error());
  simulator->host_ = std::move(host.value());
  return simulator;
}

}  // namespace zelk::sim
