// The code services: stored (03), pending (07) and permanent (0A) codes, each answer one codes
// message, and the clear (04), which each ECU confirms.
#include "elm327/diagnostic_services.hpp"
#include "obd/diagnostic_messages.hpp"
#include "obd/responses.hpp"
#include "obd/trouble_codes.hpp"

namespace zelk::elm327 {

void take_trouble_codes(const EcuMessage& message, std::int64_t now, DiagnosticWork& work) {
  const auto service = static_cast<std::uint8_t>(message.bytes[0] - obd::kPositiveOffset);
  const auto codes = obd::parse_trouble_codes(service, message.bytes);
  if (!codes.ok()) {
    ++work.dropped;
    return;
  }
  work.output.push_back(obd::codes_line(now, message.ecu, service, codes.value()));
}

void take_cleared(const EcuMessage& message, std::int64_t now, DiagnosticWork& work) {
  work.output.push_back(obd::cleared_line(now, message.ecu));
}

}  // namespace zelk::elm327
