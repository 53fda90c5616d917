#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "sim/fault_options.hpp"

namespace zelk::sim {

// How the car's ECUs take a Service 01 request holding several PIDs.
enum class MultiPid {
  Answered,   // each ECU answers every PID it has, as most CAN cars do
  FirstOnly,  // elm-no-multi: a clone passes on only the first
  Negative,   // elm-multi-negative[=ECU]: refused with 7F 01 12
  NoData,     // elm-multi-nodata: nobody answers
};

// How one simulated interface behaves. Defaults are a healthy interface on a parked, idling car.
struct SimOptions {
  std::uint64_t seed = 1;                       // seed=N: noise, throttle blips, device_uuid
  bool drive = false;                           // drive: a repeating drive cycle instead of idling
  bool full_speed = false;                      // full-speed: no 115200-baud pacing
  bool no_uuid = false;                         // no-uuid: hello without device_uuid
  std::string name = "Lomex OBD-II Interface";  // name=TEXT: the hello's device name
  std::string firmware = "2.3.1";               // firmware=TEXT: the hello's firmware version
  std::optional<std::string> reading_text;      // reading-text=TEXT: key, name, unit of values
  std::optional<std::string> extra_line;        // extra-line=TEXT: one raw line after each hello
  std::optional<std::int64_t> error_after_ms;   // error-after=N: one "error" message
  std::string error_text = "CAN controller reset after bus-off";  // error-text=TEXT
  bool no_start_ack = false;  // no-start-ack: START scans without session messages
  bool ignore_poll = false;   // ignore-poll: POLL keeps discovering
  bool record_idle = false;   // record-idle: RECORD leaves a paused interface paused
  bool can_errors = false;    // can-errors: CAN error counters, bus state, lost replies
  bool garbage = false;       // garbage: junk, over-long and invalid UTF-8 lines
  std::optional<std::int64_t> unplug_after_ms;  // unplug=N: close the link N s after it opened
  std::optional<std::int64_t> replug_after_ms;  // replug[=N]: the port comes back N s after that
  std::int64_t scan_ms = 60000;                 // scan=N: discovery window
  std::optional<std::int64_t> flood_after_ms;   // flood=N: a burst of wide, distinct readings
  bool new_keys = false;  // new-keys: a stream of readings, each under a key never sent before
  std::optional<std::string> command_log;  // command-log=PATH: append received commands
  // tcp=N: served on 127.0.0.1 port N (0: any free one) in place of a pseudo-terminal, as a
  // Wi-Fi adapter is.
  std::optional<int> tcp_port;

  // An ELM327 adapter on the car in place of the interface, and the quirks of its clones.
  bool elm327 = false;             // elm327
  std::int64_t elm_reply_ms = 30;  // elm-reply=N: the bus's reply time per request
  MultiPid elm_multi = MultiPid::Answered;
  int elm_refusing_ecu = 0;          // elm-multi-negative=ECU: only that ECU refuses (0: every ECU)
  int elm_bus_init_errors = 0;       // elm-bus-init=N: the first N searches fail
  bool elm_no_vehicle = false;       // elm-no-vehicle: every search fails
  bool elm_drop_on_atz = false;      // elm-drop-on-atz: ATZ drops the USB link
  std::optional<int> elm_baud;       // elm-baud=N: answers only at that line rate
  int elm_protocol = 6;              // elm-protocol=N: the car's bus, as ATDPN numbers it
  std::int64_t elm_search_ms = 200;  // elm-search=N: how long the first request looks for the bus
  std::int64_t elm_reply_spread_ms = 0;  // elm-kline, elm-j1850: replies vary by this either way
  bool elm_sticky_echo = false;          // elm-sticky-echo: ATE0 answers OK and echo stays on
  bool elm_sticky_spaces = false;        // elm-sticky-spaces: ATS0 answers OK and spaces stay on
  bool elm_glitches = false;             // elm-glitches: every fifth request fails in turn
  bool elm_third_ecu = false;            // elm-third-ecu: a body ECU (7EA) answers Service 01
  std::vector<std::string> elm_lacks;    // elm-lacks=ATAT2+ATST: "?" to these AT commands
  // The ECUs' fault memory, which the ELM327 personality serves.
  FaultOptions faults;
};

// Parses "key[=value],key[=value],..." (empty items are skipped). A value runs from the first
// "=" to the next comma and is percent-decoded (%2C is a comma, %25 a percent sign), so any text
// fits. Seconds may be
// fractional. Unknown options and bad values fail with a text that names the option.
Result<SimOptions> parse_sim_options(std::string_view text);

// The option list shown by "zelkobd-sim --help".
std::string_view sim_options_help();

}  // namespace zelk::sim
