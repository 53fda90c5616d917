/*
 * Looks up a request's first byte in a fixed table and hands the whole request to the matching
 * handler, or has the engine ECU refuse it.
 */
#include "sim/elm327_services.hpp"
#include "base/ecu_id.hpp"
#include "obd/responses.hpp"

#include <array>

namespace zelk::sim {
namespace {

struct Service {
  std::uint8_t id;
  std::vector<EcuAnswer> (*answer)(const ServiceRequest&);
};

// Services 03, 07 and 0A share a handler, which can tell them apart only by the request's first
// byte.
const std::array<Service, 9> kServices = {{
    {0x01, answer_current_data},
    {0x02, answer_freeze_frame},
    {0x03, answer_trouble_codes},
    {0x04, answer_clear_codes},
    {0x06, answer_monitor_tests},
    {0x07, answer_trouble_codes},
    {0x09, answer_vehicle_information},
    {0x0A, answer_trouble_codes},
    {0x22, answer_manufacturer_data},
}};

}  // namespace

std::vector<EcuAnswer> answer_request(const ServiceRequest& request) {
  // Must come first: the lookup and the refusal both read byte 0.
  if (request.bytes.empty()) return {};
  for (const Service& service : kServices) {
    // A handler's empty list is returned as silence, not turned into the refusal below.
    if (service.id == request.bytes[0]) return service.answer(request);
  }
  // The engine ECU refuses a service it does not offer; the others stay silent.
  return {
      EcuAnswer{kEngineEcu, {obd::kNegativeResponse, request.bytes[0], obd::kServiceNotSupported}}};
}

}  // namespace zelk::sim
