// Mode 01 in a diagnostic read: the readings as the polling sends them, whether the engine runs,
// and the monitors' status since the codes were cleared (0101) and in this drive cycle (0141).
#include <span>

#include "elm327/diagnostic_services.hpp"
#include "elm327/service_replies.hpp"
#include "obd/device_messages.hpp"
#include "obd/mode01.hpp"

namespace zelk::elm327 {

void take_current_data(const EcuMessage& message, std::int64_t now, DiagnosticWork& work) {
  const ServiceOutcome outcome = read_current_data(message, now);
  work.output.insert(work.output.end(), outcome.lines.begin(), outcome.lines.end());
  if (message.bytes.size() < 2) return;
  const std::uint8_t pid = message.bytes[1];
  if (pid == obd::kEngineSpeedPid && message.bytes.size() >= 4) {
    const auto rpm = obd::decode_pid(pid, std::span(message.bytes).subspan(2, 2));
    if (rpm && *rpm > 0) work.engine_running = true;
  }
  if (pid != obd::kStatusPid && pid != obd::kDriveCyclePid) return;
  if (message.bytes.size() != 6) {
    ++work.dropped;
    return;
  }
  work.output.push_back(
      obd::monitors_line(now, message.ecu, pid,
                         {message.bytes[2], message.bytes[3], message.bytes[4], message.bytes[5]}));
}

}  // namespace zelk::elm327
