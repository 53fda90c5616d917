/*
 * Keeps the PID tables of the simulated ECUs in const function statics, so the references handed
 * out and the pointer from find_ecu stay usable for the rest of the run.
 */
#include "sim/vehicle_ecus.hpp"

#include <algorithm>

#include "obd/supported_pages.hpp"

namespace zelk::sim {

// The binary search relies on pids being ascending; an entry out of order could be missed.
bool SimEcu::supports(std::uint8_t pid) const {
  return std::binary_search(pids.begin(), pids.end(), pid);
}

std::optional<std::uint32_t> SimEcu::page_mask(int page) const {
  return obd::page_mask(pids, page);
}

const std::vector<SimEcu>& vehicle_ecus() {
  static const std::vector<SimEcu> ecus = {
      {0x7E8,
       {0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11,
        0x13, 0x14, 0x15, 0x1C, 0x1F, 0x21, 0x23, 0x2E, 0x2F, 0x30, 0x31, 0x33, 0x3C, 0x42, 0x43,
        0x44, 0x46, 0x49, 0x4A, 0x4D, 0x4E, 0x51, 0x5C, 0x5E, 0x61, 0x62, 0x78, 0x7A}},
      {0x7E9, {0x0D, 0xA4, 0xA6}},
  };
  return ecus;
}

const SimEcu& body_ecu() {
  static const SimEcu ecu{0x7EA, {0x0D, 0x42, 0x46}};
  return ecu;
}

// A lookup of 0x7EA gives nullptr, since body_ecu is kept outside the list searched here.
const SimEcu* find_ecu(int id) {
  const auto& ecus = vehicle_ecus();
  const auto it =
      std::find_if(ecus.begin(), ecus.end(), [id](const SimEcu& e) { return e.id == id; });
  return it == ecus.end() ? nullptr : &*it;
}

}  // namespace zelk::sim
