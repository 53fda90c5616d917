#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/fault_memory.hpp"
#include "sim/sim_options.hpp"
#include "sim/vehicle_model.hpp"

namespace zelk::sim {

// One ECU's answer to a request: its response identifier (0x7E8 ...) and the response bytes, the
// service plus 0x40 and then the data.
struct EcuAnswer {
  int ecu;
  std::vector<std::uint8_t> bytes;
};

struct ServiceRequest {
  std::span<const std::uint8_t> bytes;  // the service, then its parameters
  const VehicleState& state;
  MultiPid multi;          // how a request with several Service 01 PIDs is taken
  int refusing_ecu = 0;    // with MultiPid::Negative: the ECU that refuses (0: every ECU)
  FaultMemory& faults;     // what the ECUs remember; Mode 04 changes it
  int target = 0;          // the ECU the header addresses (0x7E1 ...); 0: every ECU
  bool third_ecu = false;  // the body ECU (7EA) answers Service 01 beside the others
};

// What the car's ECUs answer to one request passed to the bus by the adapter; nobody answering
// is an empty list. Each service has its own file; this picks it by the service byte.
std::vector<EcuAnswer> answer_request(const ServiceRequest& request);

// Service 01, current data: pages and PIDs, up to six a request.
std::vector<EcuAnswer> answer_current_data(const ServiceRequest& request);
// Service 09, vehicle information: its page, the VIN, the calibration ID and verification
// number, and the ECU's name.
std::vector<EcuAnswer> answer_vehicle_information(const ServiceRequest& request);
// Services 03, 07 and 0A: every ECU's stored, pending or permanent codes.
std::vector<EcuAnswer> answer_trouble_codes(const ServiceRequest& request);
// Service 02: the freeze frame, decoded like current data.
std::vector<EcuAnswer> answer_freeze_frame(const ServiceRequest& request);
// Service 06: on-board monitor test results (CAN form), one of them failed.
std::vector<EcuAnswer> answer_monitor_tests(const ServiceRequest& request);
// Service 22: a few manufacturer data identifiers; any other is refused (7F 22 31).
std::vector<EcuAnswer> answer_manufacturer_data(const ServiceRequest& request);
// Service 04: clear the codes, refused while the engine runs.
std::vector<EcuAnswer> answer_clear_codes(const ServiceRequest& request);

}  // namespace zelk::sim
