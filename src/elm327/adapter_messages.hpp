#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelk::elm327 {

// Who is on the other end of the link, as the hello tells the page.
struct AdapterHello {
  std::string device;    // "ELM327 v1.5"
  std::string firmware;  // "1.5"
  std::string device_uuid;
  std::string protocol;  // "ISO 15765-4 CAN 11/500"
  int poll_interval_ms = 0;
  int priority_hz = 0;
};

// What an ELM327 can tell of the link. The interface's CAN counters (frames, bus errors, bus
// state, missed frames) and its LEDs are not known to it and are left out.
struct AdapterStatus {
  std::int64_t ts_ms = 0;
  int ecu = -1;
  std::uint64_t requests = 0;
  std::uint64_t replies = 0;
  std::uint64_t timeouts = 0;       // requests the adapter never answered
  std::uint64_t link_errors = 0;    // "CAN ERROR", "BUS BUSY", unreadable frames ...
  std::optional<double> voltage_v;  // ATRV
  bool paused = true;
  bool recording = false;
  int poll_interval_ms = 0;
  int priority_hz = 0;
  bool one_pid = false;  // the vehicle refused several PIDs a request: asked one by one
};

// One NDJSON line each, without the line feed: the hello says `link` "elm327".
std::string adapter_hello_line(const AdapterHello& hello);
std::string adapter_status_line(const AdapterStatus& status);

}  // namespace zelk::elm327
