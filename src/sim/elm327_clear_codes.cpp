// Service 04 of the simulated car: every ECU clears its memory, or refuses while the engine runs
// ("conditions not correct"), as real ECUs do.
#include "sim/elm327_services.hpp"
#include "sim/vehicle_ecus.hpp"

namespace zelk::sim {
namespace {

constexpr std::uint8_t kNegativeResponse = 0x7F;
constexpr std::uint8_t kConditionsNotCorrect = 0x22;

}  // namespace

std::vector<EcuAnswer> answer_clear_codes(const ServiceRequest& request) {
  if (request.bytes.size() != 1) return {};
  const bool running = request.state.rpm > 0;
  if (!running) request.faults.clear();
  std::vector<EcuAnswer> answers;
  for (const SimEcu& ecu : vehicle_ecus()) {
    if (running) {
      answers.push_back(EcuAnswer{ecu.id, {kNegativeResponse, 0x04, kConditionsNotCorrect}});
    } else {
      answers.push_back(EcuAnswer{ecu.id, {0x44}});
    }
  }
  return answers;
}

}  // namespace zelk::sim
