#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::elm327 {

// One thing to ask the adapter.
struct AdapterRequest {
  // Header: an ATSH of a driver's own request, answered only OK; Custom: that request.
  enum class Kind { Pids, Voltage, Diagnostic, Raw, Header, Custom };
  Kind kind = Kind::Pids;
  std::string text;                // what is written before the carriage return: "010C0D", "ATRV"
  std::vector<std::uint8_t> pids;  // Pids: the Mode 01 PIDs asked, pages included
};

}  // namespace zelk::elm327
