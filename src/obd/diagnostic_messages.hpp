#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "obd/mode01.hpp"
#include "obd/vehicle_info.hpp"

namespace zelk::obd {

// The device messages of the diagnostic services, one NDJSON line each without its line feed.
// Only adapters that reach these services send them; the page validates each at its gate.

// PID 01 or 41 of one ECU: data bytes A-D.
std::string monitors_line(std::int64_t ts_ms, int ecu, std::uint8_t pid,
                          const std::array<std::uint8_t, 4>& data);
// One ECU's whole answer to service 03, 07 or 0A.
std::string codes_line(std::int64_t ts_ms, int ecu, std::uint8_t service,
                       const std::vector<std::string>& codes);

struct FreezeReading {
  PidDecoder decoder;
  double value;
};
// Frame `frame` of one ECU's freeze frame: the code that stored it and its decoded readings.
std::string freeze_line(std::int64_t ts_ms, int ecu, int frame, std::string_view code,
                        const std::vector<FreezeReading>& readings);
// Mode 09: what one ECU told of the vehicle.
std::string vehicle_info_line(std::int64_t ts_ms, int ecu, const VehicleInfo& info);
// Mode 04 answered positively by one ECU.
std::string cleared_line(std::int64_t ts_ms, int ecu);
// A diagnostic request ("read" or "clear") is over; `dropped` replies could not be read.
std::string diag_end_line(std::int64_t ts_ms, std::string_view request, int dropped);

}  // namespace zelk::obd
