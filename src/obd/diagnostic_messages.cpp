/*
 * Turns the results of the diagnostic services into NDJSON lines. Each builder starts from the
 * shared envelope, ecu_message for one ECU's answer or timed_message for the end of a request,
 * adds its own fields and ends in message_text. The JSON type keeps insertion order, so the order
 * of the assignments is the order in the line.
 */
#include "obd/diagnostic_messages.hpp"

#include <nlohmann/json.hpp>

#include "base/hex.hpp"
#include "obd/device_messages.hpp"

namespace zelk::obd {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

std::string monitors_line(std::int64_t ts_ms, int ecu, std::uint8_t pid,
                          const std::array<std::uint8_t, 4>& data) {
  Json j = ecu_message("monitors", ts_ms, ecu);
  j["pid"] = pid;
  // Holds the four data bytes alone, without the "41" and PID of reply_hex: 00 07 65 04 becomes
  // "00076504".
  std::string hex;
  for (const std::uint8_t b : data) append_hex_byte(hex, b, HexCase::Upper);
  j["data"] = hex;
  return message_text(j);
}

std::string codes_line(std::int64_t ts_ms, int ecu, std::uint8_t service,
                       const std::vector<std::string>& codes) {
  Json j = ecu_message("codes", ts_ms, ecu);
  j["service"] = service;
  // An empty list still goes out as [], so an ECU without codes is reported too.
  j["codes"] = codes;
  return message_text(j);
}

std::string freeze_line(std::int64_t ts_ms, int ecu, int frame, std::string_view code,
                        const std::vector<FreezeReading>& readings) {
  Json j = ecu_message("freeze", ts_ms, ecu);
  j["frame"] = frame;
  j["code"] = code;
  // Made an array up front, because a default Json would go out as null when there are no
  // readings.
  Json list = Json::array();
  for (const FreezeReading& r : readings) {
    list.push_back(Json{{"pid", r.decoder.pid},
                        {"key", r.decoder.key},
                        {"name", r.decoder.name},
                        {"unit", r.decoder.unit},
                        {"value", decoded_number(r.value)}});
  }
  j["readings"] = std::move(list);
  return message_text(j);
}

std::string vehicle_info_line(std::int64_t ts_ms, int ecu, const VehicleInfo& info) {
  Json j = ecu_message("vehicle_info", ts_ms, ecu);
  // A part the ECU did not give leaves its key out altogether; no null is sent.
  if (info.vin) j["vin"] = *info.vin;
  if (info.calibration_ids) j["calibration_ids"] = *info.calibration_ids;
  if (info.calibration_numbers) j["calibration_numbers"] = *info.calibration_numbers;
  if (info.ecu_name) j["ecu_name"] = *info.ecu_name;
  return message_text(j);
}

std::string cleared_line(std::int64_t ts_ms, int ecu) {
  Json j = ecu_message("cleared", ts_ms, ecu);
  return message_text(j);
}

std::string diag_end_line(std::int64_t ts_ms, std::string_view request, int dropped) {
  Json j = timed_message("diag_end", ts_ms);
  j["request"] = request;
  j["dropped"] = dropped;
  return message_text(j);
}

}  // namespace zelk::obd
