#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zelk::sim {

// One ECU on the simulated car's CAN bus: its response identifier and the data PIDs it answers.
struct SimEcu {
  int id;
  std::vector<std::uint8_t> pids;  // ascending, never a multiple of 32

  bool supports(std::uint8_t pid) const;
  // The supported-PID bitmap of one page (0, 32, ..., 224), bit 0 set when a later page has PIDs;
  // nothing when the ECU does not answer that page.
  std::optional<std::uint32_t> page_mask(int page) const;
};

// The default car: 0x7E8 engine (pages 00-60), 0x7E9 transmission (speed, gear, odometer).
const std::vector<SimEcu>& vehicle_ecus();
const SimEcu* find_ecu(int id);
// A body ECU some cars add, 0x7EA: vehicle speed, module voltage, ambient air temperature.
const SimEcu& body_ecu();

}  // namespace zelk::sim
