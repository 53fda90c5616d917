// Mode 09 in a diagnostic read: the VIN, calibration IDs and verification numbers and the ECU's
// name, gathered per ECU into one vehicle_info message when the request ends.
#include "elm327/diagnostic_services.hpp"
#include "obd/diagnostic_messages.hpp"
#include "obd/vehicle_info.hpp"

namespace zelk::elm327 {

void take_vehicle_info(const EcuMessage& message, std::int64_t /*now*/, DiagnosticWork& work) {
  if (!obd::take_vehicle_info(message.bytes, work.vehicle[message.ecu])) ++work.dropped;
}

void finish_vehicle_info(std::int64_t now, DiagnosticWork& work) {
  for (const auto& [ecu, info] : work.vehicle) {
    if (!info.empty()) work.output.push_back(obd::vehicle_info_line(now, ecu, info));
  }
  work.vehicle.clear();
}

}  // namespace zelk::elm327
