// Service 01 responses: "41", then each PID and its data. Several PIDs in one response are cut
// apart by the lengths the Mode 01 table knows; a PID of unknown length takes the rest.
#include <span>

#include "elm327/service_replies.hpp"
#include "obd/device_messages.hpp"
#include "obd/mode01.hpp"
#include "obd/supported_pages.hpp"

namespace zelk::elm327 {

ServiceOutcome read_current_data(const EcuMessage& message, std::int64_t ts_ms) {
  ServiceOutcome outcome;
  const std::span<const std::uint8_t> bytes(message.bytes);
  std::size_t at = 1;
  while (at < bytes.size()) {
    const std::uint8_t pid = bytes[at];
    const std::size_t rest = bytes.size() - at - 1;
    const std::size_t length = obd::data_length(pid).value_or(rest);
    if (length > rest) break;  // cut short: what came is all there is
    const auto data = bytes.subspan(at + 1, length);
    outcome.answered.push_back(pid);
    outcome.lines.push_back(obd::obd_line(ts_ms, message.ecu, pid, data));
    if (obd::is_page(pid)) {
      if (const auto mask = obd::mask_of_reply(data)) {
        outcome.lines.push_back(obd::supported_line(ts_ms, message.ecu, pid, *mask));
        outcome.pages.emplace_back(pid, *mask);
      }
    } else if (const auto decoder = obd::decoder_for(pid)) {
      if (const auto value = obd::decode_pid(pid, data)) {
        outcome.lines.push_back(obd::value_line(ts_ms, message.ecu, *decoder, *value));
      }
    }
    at += 1 + length;
  }
  return outcome;
}

}  // namespace zelk::elm327
