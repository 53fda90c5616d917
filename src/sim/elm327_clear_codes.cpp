// Service 04 of the simulated car: every ECU clears its memory, or refuses while the engine runs
// ("conditions not correct"), as real ECUs do.
#include "obd/responses.hpp"
#include "obd/trouble_codes.hpp"
#include "sim/elm327_services.hpp"
#include "sim/vehicle_ecus.hpp"

namespace zelk::sim {
namespace {}  // namespace

std::vector<EcuAnswer> answer_clear_codes(const ServiceRequest& request) {
  if (request.bytes.size() != 1) return {};
  const bool running = request.state.rpm > 0;
  if (!running) request.faults.clear();
  std::vector<EcuAnswer> answers;
  for (const SimEcu& ecu : vehicle_ecus()) {
    if (running) {
      answers.push_back(EcuAnswer{
          ecu.id, {obd::kNegativeResponse, obd::kClearCodes, obd::kConditionsNotCorrect}});
    } else {
      answers.push_back(EcuAnswer{ecu.id, {obd::positive_response(obd::kClearCodes)}});
    }
  }
  return answers;
}

}  // namespace zelk::sim
