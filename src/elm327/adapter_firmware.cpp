#include "elm327/adapter_firmware.hpp"

#include <algorithm>

#include "base/hex.hpp"
#include "elm327/service_replies.hpp"
#include "obd/command_grammar.hpp"
#include "obd/device_messages.hpp"
#include "obd/mode01.hpp"
#include "obd/supported_pages.hpp"

namespace zelk::elm327 {
namespace {

constexpr std::uint8_t kCurrentData = 0x01;
constexpr std::uint8_t kSubFunctionNotSupported = 0x12;
constexpr std::uint8_t kEngineSpeedPid = 0x0C;
constexpr std::uint8_t kVehicleSpeedPid = 0x0D;
constexpr int kEngineEcu = 0x7E8;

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
  hello_.poll_interval_ms = kPollIntervalMs;
  hello_.priority_hz = kPriorityHz;
  hello_.link = "elm327";
  emit(obd::hello_line(hello_));
  next_status_ = now;
  next_voltage_ = now;
}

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
    raw_.take(parsed->raw, mode_ != Mode::Idle, diagnostics_.active(), now);
    return;
  }
  if (word.starts_with("CUSTOM")) return custom_.command(*parsed, now);
  if (word == "PING") {
    emit(obd::hello_line(hello_));
  } else if (word == "START") {
    emit(obd::session_line(now, "started"));
    start(Mode::Scan, now);
    scan_end_ = now + kScanMs;
    send_status(now);
  } else if (word == "PAUSE") {
    pause(now);
  } else if (word == "RECORD") {
    record_until_ = now + kRecordHoldMs;
    if (mode_ == Mode::Idle) start(poll_armed_ ? Mode::Poll : Mode::Monitor, now);
    send_status(now);
  } else if (word == "CLEAR") {
    saved_list_.clear();
    poll_armed_ = false;
    if (mode_ == Mode::Poll) rebuild_targets();
  } else if (word == "MASK") {
    saved_list_[parsed->ecu][parsed->page_index] |= parsed->mask;
    if (mode_ == Mode::Poll) rebuild_targets();
  } else if (word == "ONE PID") {
    // The vehicle's profile remembers that it refuses several PIDs a request: none is tried.
    multi_pid_ = false;
    fell_back_ = true;
  } else if (word == "POLL") {
    poll_armed_ = true;
    start(Mode::Poll, now);
    send_status(now);
  }
}

void AdapterFirmware::start(Mode mode, std::int64_t now) {
  mode_ = mode;
  scan_end_ = kNever;
  round_robin_index_ = 0;
  round_robin_owed_ = false;
  priority_due_.clear();
  ask_alone_.clear();
  if (mode == Mode::Poll) {
    page_to_read_.reset();
  } else {
    discovered_.clear();
    page_to_read_ = 0;
  }
  rebuild_targets();
  next_priority_ = now;
}

void AdapterFirmware::pause(std::int64_t now) {
  mode_ = Mode::Idle;
  page_to_read_.reset();
  priority_due_.clear();
  ask_alone_.clear();
  next_priority_ = scan_end_ = kNever;
  send_status(now);
}

void AdapterFirmware::rebuild_targets() {
  std::set<std::uint8_t> pids;
  if (mode_ == Mode::Poll) {
    for (const auto& [ecu, masks] : saved_list_) {
      for (std::size_t index = 0; index < masks.size(); ++index) {
        for (const std::uint8_t pid : obd::pids_of_mask(static_cast<int>(index) * 32, masks[index]))
          pids.insert(pid);
      }
    }
  } else {
    for (const auto& [ecu, advertised] : discovered_)
      pids.insert(advertised.begin(), advertised.end());
  }
  // One functional request reaches every ECU, so each PID is asked once for all of them;
  // engine and vehicle speed go first and at the fast rate, as the interface does.
  priority_.clear();
  round_robin_.clear();
  for (const std::uint8_t pid : {kEngineSpeedPid, kVehicleSpeedPid}) {
    if (pids.count(pid) != 0) priority_.push_back(pid);
  }
  for (const std::uint8_t pid : pids) {
    if (pid != kEngineSpeedPid && pid != kVehicleSpeedPid) round_robin_.push_back(pid);
  }
  if (round_robin_index_ >= round_robin_.size()) round_robin_index_ = 0;
  if (round_robin_.empty()) round_robin_owed_ = false;
}

std::set<int> AdapterFirmware::ecus_for(std::uint8_t pid) const {
  std::set<int> ecus;
  for (const auto& [ecu, pids] : discovered_) {
    if (pids.count(pid) != 0) ecus.insert(ecu);
  }
  for (const auto& [ecu, masks] : saved_list_) {
    const int index = pid / 32;
    const auto armed = obd::pids_of_mask(index * 32, masks[static_cast<std::size_t>(index)]);
    if (std::find(armed.begin(), armed.end(), pid) != armed.end()) ecus.insert(ecu);
  }
  return ecus;
}

void AdapterFirmware::advance(std::int64_t now) {
  if (now >= scan_end_) {
    emit(obd::session_line(now, "expired"));
    if (now >= record_until_) {
      pause(now);
    } else if (poll_armed_) {
      // Recording: the readings go on without a gap, and without a new discovery.
      start(Mode::Poll, now);
    } else {
      mode_ = Mode::Monitor;
      scan_end_ = kNever;
    }
  }
  if (now >= next_status_) {
    send_status(now);
    next_status_ = now + kStatusIntervalMs;
  }
}

std::int64_t AdapterFirmware::next_due_ms() const {
  std::int64_t due = std::min({next_status_, scan_end_, next_voltage_});
  if (mode_ != Mode::Idle) {
    const bool work =
        page_to_read_ || !round_robin_.empty() || !priority_due_.empty() || !ask_alone_.empty();
    due = std::min(due, work ? 0 : next_priority_);
  }
  return std::min(due, custom_.next_due_ms(mode_ != Mode::Idle));
}

void AdapterFirmware::send_status(std::int64_t now) {
  obd::StatusReport s;
  s.ts_ms = now;
  s.ecu = primary_ecu_;
  s.requests = requests_ + custom_.sent();
  s.replies = replies_ + custom_.answered();
  s.paused = mode_ == Mode::Idle;
  s.recording = now < record_until_;
  s.poll_interval_ms = kPollIntervalMs;
  s.priority_hz = kPriorityHz;
  s.counters = obd::AdapterCounters{timeouts_, link_errors_, voltage_, fell_back_};
  emit(obd::status_line(s));
}

std::optional<AdapterRequest> AdapterFirmware::next_request(std::int64_t now) {
  if (now >= next_voltage_) {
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
  if (mode_ == Mode::Idle) return custom_.next_request(false, now);
  // The speeds, once a page has named them, go between the pages still to read.
  const bool speeds_due = now >= next_priority_ && !priority_.empty();
  if (page_to_read_ && !speeds_due) {
    const auto page = static_cast<std::uint8_t>(*page_to_read_);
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
  if (now >= next_priority_ && !round_robin_owed_) {
    priority_due_.assign(priority_.begin(), priority_.end());
    next_priority_ = now + 1000 / kPriorityHz;
    round_robin_owed_ = !round_robin_.empty();
  }
  if (auto custom = priority_due_.empty() ? custom_.next_request(true, now) : std::nullopt)
    return custom;
  const std::size_t room = multi_pid_ ? kMaxPidsPerRequest : 1;
  std::vector<std::uint8_t> pids;
  const auto add = [this, &pids](std::uint8_t pid) {
    if (!pids.empty() && (alone(pid) || alone(pids.back()))) return false;
    pids.push_back(pid);
    return true;
  };
  while (pids.size() < room && !priority_due_.empty() && add(priority_due_.front()))
    priority_due_.pop_front();
  for (std::size_t tried = 0; pids.size() < room && tried < round_robin_.size(); ++tried) {
    const std::uint8_t pid = round_robin_[round_robin_index_];
    if (std::find(pids.begin(), pids.end(), pid) != pids.end() || !add(pid)) break;
    round_robin_index_ = (round_robin_index_ + 1) % round_robin_.size();
    round_robin_owed_ = false;
  }
  if (pids.empty()) return std::nullopt;
  ++requests_;
  return AdapterRequest{AdapterRequest::Kind::Pids, pids_text(pids), pids};
}

void AdapterFirmware::take_reply(const AdapterRequest& request, const Reply& reply,
                                 std::int64_t now) {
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
      failures_in_a_row_ = 0;
      if (page_to_read_ && is_page_request(request)) {
        page_to_read_.reset();
        rebuild_targets();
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
        if (ecus.empty()) ecus.insert(kEngineEcu);
        for (const int ecu : ecus)
          emit(obd::negative_line(now, ecu, kCurrentData, kSubFunctionNotSupported));
      }
      return;
    case Reply::Kind::Refused:
      // An adapter that does not take the count of answers is asked without it.
      if (request.text.size() % 2 == 1) {
        count_digit_ = false;
        for (const std::uint8_t pid : request.pids) ask_alone(pid);
        return;
      }
      // Some clones refuse a request with several PIDs outright.
      if (request.pids.size() > 1) {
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

void AdapterFirmware::note_timeout(std::int64_t now) {
  ++timeouts_;
  raw_.take_timeout(now);
  diagnostics_.take_timeout(now);
  custom_.take_timeout(now);
}

void AdapterFirmware::notice_failure(const Reply& reply, std::int64_t now) {
  if (++failures_in_a_row_ == kErrorsBeforeNotice) emit(obd::error_line(now, failure_text(reply)));
}

}  // namespace zelk::elm327
