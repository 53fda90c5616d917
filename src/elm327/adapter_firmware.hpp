#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "elm327/adapter_request.hpp"
#include "elm327/custom_requests.hpp"
#include "elm327/diagnostic_session.hpp"
#include "elm327/raw_requests.hpp"
#include "elm327/reply.hpp"
#include "firmware/firmware_core.hpp"
#include "obd/device_messages.hpp"
#include "obd/supported_pages.hpp"

namespace zelk::elm327 {

// The interface's firmware, played on the host for an ELM327: it obeys the interface's
// commands, plans the Mode 01 requests and turns the adapter's replies into the device
// messages the interface sends. Pure logic on a given clock; the link driver does the I/O.
class AdapterFirmware {
 public:
  static constexpr int kVoltageIntervalMs = 5000;  // ATRV costs a request; the battery is slow
  // A CAN single frame carries the service and six PIDs.
  static constexpr std::size_t kMaxPidsPerRequest = 6;
  static constexpr std::size_t kSingleFrameBytes = 7;  // a CAN single frame: the response
  // Bus errors in a row before the page hears of them.
  static constexpr int kErrorsBeforeNotice = 3;

  // Sends the hello at once. Several PIDs a request are tried only where the bus allows them.
  AdapterFirmware(obd::HelloInfo hello, bool multi_pid, std::int64_t now);

  // One interface command (START, PAUSE, CLEAR, MASK, POLL, RECORD, PING, ONE PID, DIAG ...,
  // RAW ...).
  void command(std::string_view line, std::int64_t now);
  // Runs the status and the end of a scan, when due.
  void advance(std::int64_t now);
  // The next request to send now, if any; nothing while paused (but the battery voltage).
  std::optional<AdapterRequest> next_request(std::int64_t now);
  // The adapter's answer to `request` (a Header's OK is not handed here).
  void take_reply(const AdapterRequest& request, const Reply& reply, std::int64_t now);
  void take_voltage(std::optional<double> volts) { voltage_ = volts; }
  // The adapter's answer to a Raw request as it came; `reply` is it read as frames, for an OBD
  // request.
  void take_raw_answer(std::string_view text, const Reply* reply, std::int64_t now) {
    raw_.take_answer(text, reply, now);
  }
  // The adapter did not answer `request` in time.
  void note_timeout(std::int64_t now);
  // When advance() or next_request() next have something to do.
  std::int64_t next_due_ms() const;
  std::vector<std::string> take_output();

  // Every request may hold several PIDs: neither the bus, the adapter nor an ECU refused them.
  bool multi_pid() const { return multi_pid_ && one_pid_ecus_.empty(); }
  bool polling() const { return !core_.paused(); }

 private:
  void emit(std::string line) { output_.push_back(std::move(line)); }
  void send_status(std::int64_t now);
  // The requests' own pacing follows the core: a new start or a pause drops what was queued.
  void follow(firmware::Change change);
  std::set<int> ecus_for(std::uint8_t pid) const { return core_.plan().ecus_for(pid); }
  void take_pids(const AdapterRequest& request, const Reply& reply, std::int64_t now);
  static bool is_page_request(const AdapterRequest& request) {
    return request.pids.size() == 1 && obd::is_page(request.pids[0]);
  }
  // The request for `pids`, with the count of answers where it is known.
  std::string pids_text(const std::vector<std::uint8_t>& pids) const;
  // A PID that must be asked in a request of its own.
  bool alone(std::uint8_t pid) const;
  // A request with several PIDs refused by `ecus` (all when none is known): each of them is
  // asked one PID a request from now on, and `pids` are asked again alone.
  void refused_together(const std::vector<std::uint8_t>& pids, std::set<int> ecus);
  void ask_alone(std::uint8_t pid);
  void notice_failure(const Reply& reply, std::int64_t now);

  obd::HelloInfo hello_;
  firmware::FirmwareCore core_{{firmware::Reach::AllEcus}};
  std::vector<std::string> output_;
  bool multi_pid_ = true;    // until a clone shows otherwise
  bool count_digit_ = true;  // on CAN, until the adapter refuses it
  bool fell_back_ = false;   // a bus that takes several PIDs a request, refused here
  std::set<int> one_pid_ecus_;
  std::deque<std::uint8_t> ask_alone_;  // PIDs a request with several left unanswered
  bool round_robin_owed_ = false;       // the speeds' last round has had no other PID after it
  std::deque<std::uint8_t> priority_due_;
  std::int64_t next_voltage_ = 0;

  std::uint64_t requests_ = 0;
  std::uint64_t replies_ = 0;
  std::uint64_t timeouts_ = 0;
  std::uint64_t link_errors_ = 0;
  int failures_in_a_row_ = 0;
  std::optional<double> voltage_;
  // The page's diagnostic requests, asked before any polling.
  DiagnosticSession diagnostics_;
  // The console's requests, asked while paused.
  RawRequests raw_;
  // The driver's own requests, after engine and vehicle speed.
  CustomRequests custom_;
};

}  // namespace zelk::elm327
