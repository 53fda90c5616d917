// Service 01 of the simulated car's ECUs, as an ELM327 passes the requests on.
#include <algorithm>

#include "obd/mode01.hpp"
#include "obd/responses.hpp"
#include "obd/supported_pages.hpp"
#include "sim/elm327_services.hpp"
#include "sim/pid_codec.hpp"
#include "sim/vehicle_ecus.hpp"

namespace zelk::sim {
namespace {

// The lamp, the stored count, the monitors and the counters since the last clear come from the
// ECU's fault memory.

}  // namespace

std::vector<EcuAnswer> answer_current_data(const ServiceRequest& request) {
  std::span<const std::uint8_t> pids = request.bytes.subspan(1);
  const bool several = pids.size() > 1;
  if (several && request.multi == MultiPid::NoData) return {};
  if (several && request.multi == MultiPid::FirstOnly) pids = pids.first(1);
  std::vector<EcuAnswer> answers;
  std::vector<SimEcu> ecus = vehicle_ecus();
  if (request.third_ecu) ecus.push_back(body_ecu());
  for (const SimEcu& ecu : ecus) {
    const bool refuses = several && request.multi == MultiPid::Negative &&
                         (request.refusing_ecu == 0 || request.refusing_ecu == ecu.id);
    if (refuses) {
      // An ECU with none of the PIDs stays silent, even when it refuses several at once.
      if (std::any_of(pids.begin(), pids.end(), [&ecu](auto pid) { return ecu.supports(pid); })) {
        answers.push_back(EcuAnswer{
            ecu.id, {obd::kNegativeResponse, obd::kCurrentData, obd::kSubFunctionNotSupported}});
      }
      continue;
    }
    std::vector<std::uint8_t> bytes{obd::positive_response(obd::kCurrentData)};
    for (const std::uint8_t pid : pids) {
      if (obd::is_page(pid)) {
        const auto mask = ecu.page_mask(pid);
        if (!mask) continue;
        bytes.insert(
            bytes.end(),
            {pid, static_cast<std::uint8_t>(*mask >> 24), static_cast<std::uint8_t>(*mask >> 16),
             static_cast<std::uint8_t>(*mask >> 8), static_cast<std::uint8_t>(*mask)});
      } else if (pid == obd::kStatusPid && ecu.supports(pid)) {
        const auto status = request.faults.status(ecu.id);
        bytes.push_back(pid);
        bytes.insert(bytes.end(), status.begin(), status.end());
      } else if (const auto counter = request.faults.since_clear(ecu.id, pid);
                 counter && ecu.supports(pid)) {
        bytes.push_back(pid);
        bytes.insert(bytes.end(), counter->begin(), counter->end());
      } else if (ecu.supports(pid)) {
        const std::vector<std::uint8_t> data = encode_pid(pid, request.state);
        bytes.push_back(pid);
        bytes.insert(bytes.end(), data.begin(), data.end());
      }
    }
    // An ECU with none of the PIDs stays silent, as on a real bus.
    if (bytes.size() > 1) answers.push_back(EcuAnswer{ecu.id, std::move(bytes)});
  }
  return answers;
}

}  // namespace zelk::sim
