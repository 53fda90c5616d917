// Services 03, 07 and 0A of the simulated car: each ECU answers with its count of codes and the
// codes, none being an answer too.
#include "obd/responses.hpp"
#include "sim/elm327_services.hpp"
#include "sim/vehicle_ecus.hpp"

namespace zelk::sim {

std::vector<EcuAnswer> answer_trouble_codes(const ServiceRequest& request) {
  if (request.bytes.size() != 1) return {};
  const std::uint8_t service = request.bytes[0];
  std::vector<EcuAnswer> answers;
  for (const SimEcu& ecu : vehicle_ecus()) {
    const auto codes = request.faults.codes(ecu.id, service);
    std::vector<std::uint8_t> bytes{obd::positive_response(service),
                                    static_cast<std::uint8_t>(codes.size())};
    for (const auto& code : codes) bytes.insert(bytes.end(), code.begin(), code.end());
    answers.push_back(EcuAnswer{ecu.id, std::move(bytes)});
  }
  return answers;
}

}  // namespace zelk::sim
