#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "obd/mode01.hpp"

namespace zelk::obd {

// The interface's CAN and USB counters, which an adapter cannot know.
struct BusCounters {
  std::uint64_t frames = 0;
  std::uint64_t tx_errors = 0;
  std::uint64_t rx_errors = 0;
  int bus_state = 1;
  std::uint64_t rx_missed = 0;
  std::uint64_t usb_dropped = 0;
};

// What an adapter counts instead.
struct AdapterCounters {
  std::uint64_t timeouts = 0;            // requests the adapter never answered
  std::uint64_t link_errors = 0;         // "CAN ERROR", "BUS BUSY", unreadable frames ...
  std::optional<double> voltage_v = {};  // ATRV
  bool one_pid = false;                  // the vehicle refused several PIDs a request
};

// One periodic health report, from the interface or from an adapter.
struct StatusReport {
  std::int64_t ts_ms = 0;
  int ecu = -1;
  std::uint64_t requests = 0;
  std::uint64_t replies = 0;
  bool paused = true;
  bool recording = false;
  int poll_interval_ms = 0;
  int priority_hz = 0;
  std::variant<BusCounters, AdapterCounters> counters = {};
};

// Who is on the other end of the link. An adapter's firmware also names the link ("elm327") and
// the vehicle's protocol ("ISO 15765-4 CAN 11/500"); the interface's does neither.
struct HelloInfo {
  std::string device;
  std::string firmware;
  std::optional<std::string> device_uuid = {};
  int poll_interval_ms = 0;
  int priority_hz = 0;
  std::optional<std::string> link = {};
  std::optional<std::string> protocol = {};
};

// A device message's first fields, {"v":1,"type":...}, for every firmware's builders.
nlohmann::ordered_json message_envelope(std::string_view type);
// The envelope and the time every message but the hello carries, {"v":1,"type":...,"ts_ms":...};
// and then the ECU a message speaks of.
nlohmann::ordered_json timed_message(std::string_view type, std::int64_t ts_ms);
nlohmann::ordered_json ecu_message(std::string_view type, std::int64_t ts_ms, int ecu);

// One message as its NDJSON line, without the line feed; bad UTF-8 becomes U+FFFD.
std::string message_text(const nlohmann::ordered_json& message);

// Each builder returns one NDJSON line without its line feed. Texts that are not valid UTF-8 are
// sent with U+FFFD in place of the bad bytes, as the firmware's JSON writer would.
std::string hello_line(const HelloInfo& hello);
std::string status_line(const StatusReport& status);
std::string obd_line(std::int64_t ts_ms, int ecu, std::uint8_t pid,
                     std::span<const std::uint8_t> data);
std::string supported_line(std::int64_t ts_ms, int ecu, int page, std::uint32_t mask);
std::string value_line(std::int64_t ts_ms, int ecu, const PidDecoder& decoder, double value);
std::string session_line(std::int64_t ts_ms, std::string_view state);
std::string error_line(std::int64_t ts_ms, std::string_view message);
std::string negative_line(std::int64_t ts_ms, int ecu, std::uint8_t service, std::uint8_t code);

// Decoded values go out with three decimals, like the firmware's fixed-point printer; whole
// numbers are written without a fraction.
nlohmann::ordered_json decoded_number(double value);

// Upper-case hex of the whole positive reply: "41", the PID, then the data bytes.
std::string reply_hex(std::uint8_t pid, std::span<const std::uint8_t> data);

}  // namespace zelk::obd
