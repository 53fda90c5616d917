/*
 * Builds the hello and status messages as JSON text, adding fields to the envelope of the message
 * type. Keys come out in the order they are assigned, so moving a line changes the output.
 */
#include "elm327/adapter_messages.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "obd/device_messages.hpp"

namespace zelk::elm327 {
using Json = nlohmann::ordered_json;
using obd::message_envelope;
using obd::message_text;

std::string adapter_hello_line(const AdapterHello& hello) {
  Json j = message_envelope("hello");
  j["device"] = hello.device;
  j["firmware"] = hello.firmware;
  j["device_uuid"] = hello.device_uuid;
  j["poll_interval_ms"] = hello.poll_interval_ms;
  j["priority_hz"] = hello.priority_hz;
  j["link"] = "elm327";
  j["protocol"] = hello.protocol;
  return message_text(j);
}

std::string adapter_status_line(const AdapterStatus& s) {
  Json j = message_envelope("status");
  j["ts_ms"] = s.ts_ms;
  j["ecu"] = s.ecu;
  j["requests"] = s.requests;
  j["replies"] = s.replies;
  j["timeouts"] = s.timeouts;
  j["link_errors"] = s.link_errors;
  // Rounded to tenths: 12.34 goes out as 12.3. Without a reading the key is left out.
  if (s.voltage_v) j["voltage_v"] = std::round(*s.voltage_v * 10) / 10;
  j["paused"] = s.paused;
  j["recording"] = s.recording;
  j["poll_interval_ms"] = s.poll_interval_ms;
  j["priority_hz"] = s.priority_hz;
  // Sent only when true, so a missing key means false.
  if (s.one_pid) j["one_pid"] = true;
  return message_text(j);
}

}  // namespace zelk::elm327
