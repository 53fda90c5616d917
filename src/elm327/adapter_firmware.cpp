/*
 * Plays the device's side of the line protocol on top of an ELM327 adapter: command lines come in,
 * adapter requests go out, and replies become output lines and counters. Each request from
 * next_request() is answered through take_reply(), which needs that same request back, or through
 * note_timeout(). core_ holds the session and the polling plan, while diagnostics_, raw_ and
 * custom_ run their own exchanges. Their lines wait with them until take_output() collects
 * everything.
 */
#include "elm327/adapter_firmware.hpp"

#include <algorithm>

#include "base/ecu_id.hpp"
#include "base/hex.hpp"
#include "elm327/service_replies.hpp"
#include "obd/command_grammar.hpp"
#include "obd/device_messages.hpp"
#include "obd/mode01.hpp"
#include "obd/responses.hpp"

namespace zelk::elm327 {
namespace {

// Called for the reply kinds that take_reply passes to notice_failure; those other than NoVehicle
// and Refused are quoted by their text.
std::string failure_text(const Reply& reply) {
  if (reply.kind == Reply::Kind::NoVehicle) {
    return "The ELM327 adapter lost the vehicle (" + reply.text +
           "). Check that the ignition is on.";
  }
  if (reply.kind == Reply::Kind::Refused) return "The ELM327 adapter answers ? to every request.";
  return "The ELM327 adapter reports " + reply.text + " on every request.";
}

}  // namespace

AdapterFirmware::AdapterFirmware(obd::HelloInfo hello, bool multi_pid, std::int64_t now)
    // Several PIDs a request and Mode 06 in its CAN form both come with a CAN bus.
    : hello_(std::move(hello)),
      multi_pid_(multi_pid),
      count_digit_(multi_pid),
      diagnostics_(multi_pid) {
  // Overwrites these fields of the caller's hello before it is first sent, so that PING later
  // repeats the same line.
  hello_.poll_interval_ms = firmware::kPollIntervalMs;
  hello_.priority_hz = firmware::kPriorityHz;
  hello_.link = "elm327";
  emit(obd::hello_line(hello_));
  core_.connect(now);
  // Due at once, so a voltage reading comes before any PID.
  next_voltage_ = now;
}

// Lines emitted by this class come first, then those of diagnostics, raw and custom, so lines from
// different sources may be out of time order.
std::vector<std::string> AdapterFirmware::take_output() {
  for (std::string& line : diagnostics_.take_output()) emit(std::move(line));
  for (std::string& line : raw_.take_output()) emit(std::move(line));
  for (std::string& line : custom_.take_output()) emit(std::move(line));
  std::vector<std::string> out;
  out.swap(output_);
  return out;
}

void AdapterFirmware::command(std::string_view line, std::int64_t now) {
  const auto parsed = obd::parse_command(line);
  if (!parsed) {
    emit(obd::error_line(now, "Unknown command: " + std::string(line.substr(0, 32))));
    return;
  }
  const std::string& word = parsed->word;
  if (word.starts_with("DIAG ")) {
    diagnostics_.start(word, now);
    return;
  }
  if (word == "RAW") {
    raw_.take(parsed->raw, polling(), diagnostics_.active(), now);
    return;
  }
  if (word.starts_with("CUSTOM")) return custom_.command(*parsed, now);
  if (word == "PING") {
    emit(obd::hello_line(hello_));
  } else if (word == "ONE PID") {
    // The vehicle's profile remembers that it refuses several PIDs a request: none is tried.
    multi_pid_ = false;
    fell_back_ = true;
  } else {
    // The remaining commands belong to core_, which applies them and says what must follow: a
    // session line, the dropping of old work, a status.
    const firmware::Answer answer = core_.take(*parsed, now);
    if (answer.session_started) emit(obd::session_line(now, "started"));
    follow(answer.change);
    if (answer.status) send_status(now);
  }
}

// A change voids what was queued under the old plan: speeds due, PIDs to ask alone and the owed
// round-robin turn. Otherwise leftovers would be asked under the new one.
void AdapterFirmware::follow(firmware::Change change) {
  if (change == firmware::Change::None) return;
  priority_due_.clear();
  ask_alone_.clear();
  round_robin_owed_ = false;
}

void AdapterFirmware::advance(std::int64_t now) {
  if (now >= core_.window_end()) {
    emit(obd::session_line(now, "expired"));
    const firmware::Change change = core_.end_window(now);
    follow(change);
    // Sent at once, without status_sent, which only the periodic report below calls.
    if (change == firmware::Change::Stopped) send_status(now);
  }
  if (now >= core_.next_status()) {
    send_status(now);
    core_.status_sent(now);
  }
}

std::int64_t AdapterFirmware::next_due_ms() const {
  std::int64_t due = std::min({core_.next_status(), core_.window_end(), next_voltage_});
  if (polling()) {
    const auto& plan = core_.plan();
    const bool work = plan.page_to_read() || !plan.round_robin().empty() ||
                      !priority_due_.empty() || !ask_alone_.empty();
    // 0 means at once. While the round robin has any PID there is always work, so polling runs
    // without a pause; with speeds alone it waits for their next round.
    due = std::min(due, work ? 0 : core_.next_speeds());
  }
  return std::min(due, custom_.next_due_ms(polling()));
}

void AdapterFirmware::send_status(std::int64_t now) {
  obd::StatusReport s = core_.status(now);
  // custom_ counts its own requests and replies, so its totals are added here; voltage readings
  // are not counted.
  s.requests = requests_ + custom_.sent();
  s.replies = replies_ + custom_.answered();
  s.counters = obd::AdapterCounters{timeouts_, link_errors_, voltage_, fell_back_};
  emit(obd::status_line(s));
}

// The order of the checks is the order of precedence: voltage, a busy custom_, raw, diagnostics,
// then polling. Nothing is returned when no request is due.
std::optional<AdapterRequest> AdapterFirmware::next_request(std::int64_t now) {
  if (now >= next_voltage_) {
    // Moved on when the request is handed out, not when it is answered, so a lost reading waits
    // for the next interval and does not hold up the rest.
    next_voltage_ = now + kVoltageIntervalMs;
    return AdapterRequest{AdapterRequest::Kind::Voltage, "ATRV", {}};
  }
  if (custom_.busy()) return custom_.next_request(polling(), now);
  if (auto text = raw_.next_request()) {
    ++requests_;
    return AdapterRequest{AdapterRequest::Kind::Raw, std::move(*text), {}};
  }
  if (auto text = diagnostics_.next_request()) {
    ++requests_;
    return AdapterRequest{AdapterRequest::Kind::Diagnostic, std::move(*text), {}};
  }
  if (!polling()) return custom_.next_request(false, now);
  firmware::AcquisitionPlan& plan = core_.plan();
  // The speeds, once a page has named them, go between the pages still to read.
  const bool speeds_due = now >= core_.next_speeds() && !plan.priority().empty();
  // Handing out a page does not finish it, so one lost to a timeout is asked again.
  if (plan.page_to_read() && !speeds_due) {
    const auto page = static_cast<std::uint8_t>(*plan.page_to_read());
    ++requests_;
    return AdapterRequest{AdapterRequest::Kind::Pids, pids_text({page}), {page}};
  }
  if (!ask_alone_.empty()) {
    const std::uint8_t pid = ask_alone_.front();
    ask_alone_.pop_front();
    ++requests_;
    return AdapterRequest{AdapterRequest::Kind::Pids, pids_text({pid}), {pid}};
  }
  // On a bus slower than the speeds' rate, one other PID goes between their rounds.
  if (plan.round_robin().empty()) round_robin_owed_ = false;
  // With speeds A and B always overdue, one PID a request and no custom work, the order is A, B, a
  // round-robin PID, A, B, the next one. The owed flag holds back the refill until that PID has
  // gone.
  if (now >= core_.next_speeds() && !round_robin_owed_) {
    for (const auto& target : plan.priority()) priority_due_.push_back(target.pid);
    core_.speeds_asked(now);
    round_robin_owed_ = !plan.round_robin().empty();
  }
  // Custom work gets its turn once the speeds of this round are out, ahead of the round robin.
  if (auto custom = priority_due_.empty() ? custom_.next_request(true, now) : std::nullopt)
    return custom;
  const std::size_t room = multi_pid_ ? kMaxPidsPerRequest : 1;
  std::vector<std::uint8_t> pids;
  // A PID for which alone() holds shares its request with no other. Checking only the last entry
  // is enough, since such a PID can only be the sole one.
  const auto add = [this, &pids](std::uint8_t pid) {
    if (!pids.empty() && (alone(pid) || alone(pids.back()))) return false;
    pids.push_back(pid);
    return true;
  };
  while (pids.size() < room && !priority_due_.empty() && add(priority_due_.front()))
    priority_due_.pop_front();
  // Fills the remaining room in one pass at most, and stops at a PID already present. The turn is
  // taken only after add() accepts, so a PID that did not fit is first in line next time.
  for (std::size_t tried = 0; pids.size() < room && tried < plan.round_robin().size(); ++tried) {
    const std::uint8_t pid = plan.turn()->pid;
    if (std::find(pids.begin(), pids.end(), pid) != pids.end() || !add(pid)) break;
    plan.take_turn();
    round_robin_owed_ = false;
  }
  if (pids.empty()) return std::nullopt;
  ++requests_;
  return AdapterRequest{AdapterRequest::Kind::Pids, pids_text(pids), pids};
}

void AdapterFirmware::take_reply(const AdapterRequest& request, const Reply& reply,
                                 std::int64_t now) {
  // Counted before the kinds part ways, so bad lines in custom and diagnostic replies count too.
  link_errors_ += static_cast<std::uint64_t>(reply.bad_lines);
  if (request.kind == AdapterRequest::Kind::Custom) return custom_.take_reply(reply, now);
  if (request.kind == AdapterRequest::Kind::Diagnostic) {
    if (!reply.messages.empty()) ++replies_;
    diagnostics_.take_reply(reply, now);
    return;
  }
  switch (reply.kind) {
    case Reply::Kind::Data:
      failures_in_a_row_ = 0;
      take_pids(request, reply, now);
      return;
    case Reply::Kind::NoData:
      // The adapter itself is working when it reports no data, so the run of failures ends here as
      // well.
      failures_in_a_row_ = 0;
      if (core_.plan().page_to_read() && is_page_request(request)) {
        core_.page_finished();
        return;
      }
      // Some cars answer nothing to several PIDs at once that they answer one by one.
      if (request.pids.size() > 1) {
        std::set<int> ecus;
        for (const std::uint8_t pid : request.pids) ecus.merge(ecus_for(pid));
        refused_together(request.pids, std::move(ecus));
        return;
      }
      // A PID nobody answers: a negative like the interface's, from each ECU that should have.
      for (const std::uint8_t pid : request.pids) {
        std::set<int> ecus = ecus_for(pid);
        // With no ECU known for the PID, the engine's stands in, so at least one negative line
        // goes out.
        if (ecus.empty()) ecus.insert(kEngineEcu);
        for (const int ecu : ecus)
          emit(obd::negative_line(now, ecu, obd::kCurrentData, obd::kSubFunctionNotSupported));
      }
      return;
    case Reply::Kind::Refused:
      // An adapter that does not take the count of answers is asked without it.
      if (request.text.size() % 2 == 1) {
        // Hex bytes come in pairs, so an odd length shows the added count digit: 010C has four
        // characters, 010C1 five. The PIDs are queued to be asked again, one by one.
        count_digit_ = false;
        for (const std::uint8_t pid : request.pids) ask_alone(pid);
        return;
      }
      // Some clones refuse a request with several PIDs outright.
      if (request.pids.size() > 1) {
        // No ECU is named, since the adapter refused and not the vehicle.
        refused_together(request.pids, {});
        return;
      }
      ++link_errors_;
      notice_failure(reply, now);
      return;
    case Reply::Kind::Unreadable:
      return;  // counted by its lines; the link ends after a run of them
    case Reply::Kind::Reset:
      ++link_errors_;
      return;
    case Reply::Kind::Stopped:
    case Reply::Kind::BusError:
    case Reply::Kind::NoVehicle:
      ++link_errors_;
      notice_failure(reply, now);
      return;
  }
}

// Not told which request timed out, it informs all three helpers. A page still to read and the run
// of failures stay as they are.
void AdapterFirmware::note_timeout(std::int64_t now) {
  ++timeouts_;
  raw_.take_timeout(now);
  diagnostics_.take_timeout(now);
  custom_.take_timeout(now);
}

void AdapterFirmware::notice_failure(const Reply& reply, std::int64_t now) {
  // Equality makes a long run of failures give one notice; a Data or NoData reply resets the
  // count, and a new run can be reported.
  if (++failures_in_a_row_ == kErrorsBeforeNotice) emit(obd::error_line(now, failure_text(reply)));
}

}  // namespace zelk::elm327
