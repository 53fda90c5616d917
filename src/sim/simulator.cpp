/*
 * Builds a running simulator: the text overload parses and delegates to the other, which creates
 * the object before opening the host on its firmware. Either step's failure is returned.
 */
#include "sim/simulator.hpp"

namespace zelk::sim {

Result<std::unique_ptr<Simulator>> Simulator::start(std::string_view options) {
  auto parsed = parse_sim_options(options);
  if (!parsed.ok()) return Result<std::unique_ptr<Simulator>>::failure(parsed.error());
  return start(parsed.value());
}

Result<std::unique_ptr<Simulator>> Simulator::start(const SimOptions& options) {
  // The constructor is private, so make_unique cannot call it. The heap object keeps firmware_ at
  // one address when the pointer moves.
  std::unique_ptr<Simulator> simulator(new Simulator(options));
  PtyHostSettings settings;
  settings.full_speed = options.full_speed;
  settings.unplug_after_ms = options.unplug_after_ms;
  settings.replug_after_ms = options.replug_after_ms;
  settings.command_log = options.command_log;
  auto host = PtyHost::open(simulator->firmware_, settings);
  if (!host.ok()) return Result<std::unique_ptr<Simulator>>::failure(host.error());
  simulator->host_ = std::move(host.value());
  return simulator;
}

}  // namespace zelk::sim
