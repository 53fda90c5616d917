/*
 * Builds the device's messages as JSON text, one function for each kind of message. Each starts
 * from a shared head that grows in steps: message_envelope sets version and type, timed_message
 * adds the time and ecu_message the ECU. The function then adds its own fields and message_text
 * turns the object into a string. Because ordered_json keeps insertion order, the order of the
 * assignments is the order of the fields in the text.
 */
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

nlohmann::ordered_json timed_message(std::string_view type, std::int64_t ts_ms) {
  nlohmann::ordered_json j = message_envelope(type);
  j["ts_ms"] = ts_ms;
  return j;
}

nlohmann::ordered_json ecu_message(std::string_view type, std::int64_t ts_ms, int ecu) {
  nlohmann::ordered_json j = timed_message(type, ts_ms);
  j["ecu"] = ecu;
  return j;
}

std::string message_text(const nlohmann::ordered_json& message) {
  // An indent of -1 puts everything on one line. With the replace handler, invalid UTF-8 in a
  // string becomes U+FFFD; the default handler would throw.
  return message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json decoded_number(double value) {
  const double rounded = std::round(value * 1000) / 1000;
  if (rounded == std::trunc(rounded) && std::fabs(rounded) < 1e15) {
    return static_cast<std::int64_t>(rounded);
  }
  return rounded;
}

// Rebuilds the reply as hex text: PID 0C with data bytes 1A F8 gives "410C1AF8", 41 being the
// positive answer to service 01.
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
  // An optional field without a value is left out, not sent as null; link and protocol follow the
  // same rule.
  if (hello.device_uuid) j["device_uuid"] = *hello.device_uuid;
  j["poll_interval_ms"] = hello.poll_interval_ms;
  j["priority_hz"] = hello.priority_hz;
  if (hello.link) j["link"] = *hello.link;
  if (hello.protocol) j["protocol"] = *hello.protocol;
  return message_text(j);
}

// The fields keep the order each firmware has always sent them in.
std::string status_line(const StatusReport& s) {
  // get_if gives null for the kind the report does not hold. The else branches read adapter
  // unchecked, so counters must hold one of these two kinds.
  const auto* bus = std::get_if<BusCounters>(&s.counters);
  const auto* adapter = std::get_if<AdapterCounters>(&s.counters);
  Json j = ecu_message("status", s.ts_ms, s.ecu);
  if (bus) j["frames"] = bus->frames;
  j["requests"] = s.requests;
  j["replies"] = s.replies;
  if (bus) {
    j["tx_errors"] = bus->tx_errors;
    j["rx_errors"] = bus->rx_errors;
    j["bus_state"] = bus->bus_state;
    j["rx_missed"] = bus->rx_missed;
  } else {
    j["timeouts"] = adapter->timeouts;
    j["link_errors"] = adapter->link_errors;
    // One decimal is kept: 13.84 becomes 138.4, rounds to 138 and is sent as 13.8.
    if (adapter->voltage_v) j["voltage_v"] = std::round(*adapter->voltage_v * 10) / 10;
  }
  j["paused"] = s.paused;
  j["recording"] = s.recording;
  if (bus) {
    // The interface's Bluetooth side, which this link never uses.
    j["ble_ready"] = true;
    j["ble_connected"] = false;
    j["ble_subscribed"] = false;
    j["ble_sent"] = 0;
    j["ble_dropped"] = 0;
    j["usb_dropped"] = bus->usb_dropped;
  }
  j["poll_interval_ms"] = s.poll_interval_ms;
  j["priority_hz"] = s.priority_hz;
  // Sent only when true; a reader has to take its absence as false.
  if (adapter && adapter->one_pid) j["one_pid"] = true;
  return message_text(j);
}

std::string obd_line(std::int64_t ts_ms, int ecu, std::uint8_t pid,
                     std::span<const std::uint8_t> data) {
  Json j = ecu_message("obd", ts_ms, ecu);
  j["pid"] = pid;
  j["data"] = reply_hex(pid, data);
  return message_text(j);
}

// The mask goes out as an unsigned decimal number, so with just the top bit set it reads
// 2147483648, not a negative value.
std::string supported_line(std::int64_t ts_ms, int ecu, int page, std::uint32_t mask) {
  Json j = ecu_message("supported", ts_ms, ecu);
  j["page"] = page;
  j["mask"] = mask;
  return message_text(j);
}

std::string value_line(std::int64_t ts_ms, int ecu, const PidDecoder& decoder, double value) {
  Json j = ecu_message("value", ts_ms, ecu);
  j["pid"] = decoder.pid;
  j["key"] = decoder.key;
  j["name"] = decoder.name;
  j["unit"] = decoder.unit;
  j["value"] = decoded_number(value);
  // The limits take the same number form as the value, so a maximum of 8000.0 is sent as 8000.
  j["min"] = decoded_number(decoder.min);
  j["max"] = decoded_number(decoder.max);
  return message_text(j);
}

std::string session_line(std::int64_t ts_ms, std::string_view state) {
  Json j = timed_message("session", ts_ms);
  j["state"] = state;
  return message_text(j);
}

std::string error_line(std::int64_t ts_ms, std::string_view message) {
  Json j = timed_message("error", ts_ms);
  j["message"] = message;
  return message_text(j);
}

// Both bytes are sent as decimal numbers, not hex text: service 0x22 appears as 34.
std::string negative_line(std::int64_t ts_ms, int ecu, std::uint8_t service, std::uint8_t code) {
  Json j = ecu_message("negative", ts_ms, ecu);
  j["service"] = service;
  j["code"] = code;
  return message_text(j);
}

}  // namespace zelk::obd
