#include "obd/device_messages.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "base/hex.hpp"

namespace zelk::obd {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

nlohmann::ordered_json message_envelope(std::string_view type) {
  nlohmann::ordered_json j;
  j["v"] = 1;
  j["type"] = type;
  return j;
}

std::string message_text(const nlohmann::ordered_json& message) {
  return message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json decoded_number(double value) {
  const double rounded = std::round(value * 1000) / 1000;
  if (rounded == std::trunc(rounded) && std::fabs(rounded) < 1e15) {
    return static_cast<std::int64_t>(rounded);
  }
  return rounded;
}

std::string reply_hex(std::uint8_t pid, std::span<const std::uint8_t> data) {
  std::string hex = "41";
  append_hex_byte(hex, pid, HexCase::Upper);
  for (const std::uint8_t b : data) append_hex_byte(hex, b, HexCase::Upper);
  return hex;
}

std::string hello_line(const HelloInfo& hello) {
  Json j = message_envelope("hello");
  j["device"] = hello.device;
  j["firmware"] = hello.firmware;
  if (hello.device_uuid) j["device_uuid"] = *hello.device_uuid;
  j["poll_interval_ms"] = hello.poll_interval_ms;
  j["priority_hz"] = hello.priority_hz;
  return message_text(j);
}

std::string status_line(const StatusReport& s) {
  Json j = message_envelope("status");
  j["ts_ms"] = s.ts_ms;
  j["ecu"] = s.ecu;
  j["frames"] = s.frames;
  j["requests"] = s.requests;
  j["replies"] = s.replies;
  j["tx_errors"] = s.tx_errors;
  j["rx_errors"] = s.rx_errors;
  j["bus_state"] = s.bus_state;
  j["rx_missed"] = s.rx_missed;
  j["paused"] = s.paused;
  j["recording"] = s.recording;
  j["ble_ready"] = true;
  j["ble_connected"] = false;
  j["ble_subscribed"] = false;
  j["ble_sent"] = 0;
  j["ble_dropped"] = 0;
  j["usb_dropped"] = s.usb_dropped;
  j["poll_interval_ms"] = s.poll_interval_ms;
  j["priority_hz"] = s.priority_hz;
  return message_text(j);
}

std::string obd_line(std::int64_t ts_ms, int ecu, std::uint8_t pid,
                     std::span<const std::uint8_t> data) {
  Json j = message_envelope("obd");
  j["ts_ms"] = ts_ms;
  j["ecu"] = ecu;
  j["pid"] = pid;
  j["data"] = reply_hex(pid, data);
  return message_text(j);
}

std::string supported_line(std::int64_t ts_ms, int ecu, int page, std::uint32_t mask) {
  Json j = message_envelope("supported");
  j["ts_ms"] = ts_ms;
  j["ecu"] = ecu;
  j["page"] = page;
  j["mask"] = mask;
  return message_text(j);
}

std::string value_line(std::int64_t ts_ms, int ecu, const PidDecoder& decoder, double value) {
  Json j = message_envelope("value");
  j["ts_ms"] = ts_ms;
  j["ecu"] = ecu;
  j["pid"] = decoder.pid;
  j["key"] = decoder.key;
  j["name"] = decoder.name;
  j["unit"] = decoder.unit;
  j["value"] = decoded_number(value);
  j["min"] = decoded_number(decoder.min);
  j["max"] = decoded_number(decoder.max);
  return message_text(j);
}

std::string session_line(std::int64_t ts_ms, std::string_view state) {
  Json j = message_envelope("session");
  j["ts_ms"] = ts_ms;
  j["state"] = state;
  return message_text(j);
}

std::string error_line(std::int64_t ts_ms, std::string_view message) {
  Json j = message_envelope("error");
  j["ts_ms"] = ts_ms;
  j["message"] = message;
  return message_text(j);
}

std::string negative_line(std::int64_t ts_ms, int ecu, std::uint8_t service, std::uint8_t code) {
  Json j = message_envelope("negative");
  j["ts_ms"] = ts_ms;
  j["ecu"] = ecu;
  j["service"] = service;
  j["code"] = code;
  return message_text(j);
}

}  // namespace zelk::obd
