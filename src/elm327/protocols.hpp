#pragma once

#include <optional>
#include <string_view>

namespace zelk::elm327 {

// A vehicle bus as an ELM327 numbers it (ATDPN, "A" for automatic stripped), and whether this
// program reads it.
struct BusProtocol {
  int number;
  std::string_view name;  // as the connection bar shows it
  bool can;
  bool extended_ids;  // 29-bit CAN identifiers
  bool readable;      // its Mode 01 replies map to the page's ECUs and PIDs
};

std::optional<BusProtocol> bus_protocol(int number);

// ATDPN's answer ("A6", "6", "AA") as a bus; nothing for "0" (not yet searched) or noise.
std::optional<BusProtocol> parse_protocol_number(std::string_view answer);

}  // namespace zelk::elm327
