// Service 06 responses in the CAN form: a supported-monitor page ("46 00" and four mask bytes)
// or one monitor's test records, read by the Mode 06 table.
#include "obd/monitor_tests.hpp"
#include "elm327/service_replies.hpp"
#include "obd/supported_pages.hpp"

namespace zelk::elm327 {

ServiceOutcome read_monitor_tests(const EcuMessage& message, std::int64_t ts_ms) {
  ServiceOutcome outcome;
  if (message.bytes.size() < 2) return outcome;
  const std::uint8_t mid = message.bytes[1];
  if (obd::is_page(mid)) {
    const auto mask = obd::mask_of_reply(std::span(message.bytes).subspan(2));
    if (mask) outcome.pages.emplace_back(mid, *mask);
    return outcome;
  }
  const auto tests = obd::parse_monitor_tests(message.bytes);
  if (!tests.ok() || tests.value().empty()) return outcome;
  outcome.answered.push_back(mid);
  outcome.lines.push_back(obd::monitor_tests_line(ts_ms, message.ecu, mid, tests.value()));
  return outcome;
}

}  // namespace zelk::elm327
