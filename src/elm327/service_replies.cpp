/*
 * Turns one ECU's response into protocol lines, answered PIDs and page masks by matching its first
 * byte against a table of readers. An empty response, or one that matches no row, gives an empty
 * outcome.
 */
#include "elm327/service_replies.hpp"

#include <array>

#include "obd/device_messages.hpp"
#include "obd/mode01.hpp"
#include "obd/monitor_tests.hpp"
#include "obd/responses.hpp"

namespace zelk::elm327 {
namespace {

struct ServiceReader {
  std::uint8_t response;
  ServiceOutcome (*read)(const EcuMessage&, std::int64_t);
};

const std::array<ServiceReader, 3> kReaders = {{
    {obd::positive_response(obd::kCurrentData), read_current_data},
    {obd::positive_response(obd::kMonitorTests), read_monitor_tests},
    {obd::kNegativeResponse, read_negative},
}};

}  // namespace

ServiceOutcome read_response(const EcuMessage& message, std::int64_t ts_ms) {
  if (message.bytes.empty()) return {};
  for (const ServiceReader& reader : kReaders) {
    if (reader.response == message.bytes[0]) return reader.read(message, ts_ms);
  }
  return {};
}

ServiceOutcome read_negative(const EcuMessage& message, std::int64_t ts_ms) {
  // Bytes 1 and 2 are read below: 7F 01 12 reports service 0x01 refused with code 0x12.
  if (message.bytes.size() < 3) return {};
  return {{obd::negative_line(ts_ms, message.ecu, message.bytes[1], message.bytes[2])}, {}, {}};
}

}  // namespace zelk::elm327
