#include "elm327/diagnostic_session.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "base/hex.hpp"
#include "elm327/service_replies.hpp"
#include "obd/device_messages.hpp"
#include "obd/mode01.hpp"
#include "obd/monitor_tests.hpp"
#include "obd/supported_pages.hpp"
#include "obd/trouble_codes.hpp"
#include "obd/vehicle_info.hpp"

namespace zelk::elm327 {
namespace {

constexpr std::uint8_t kPositive = 0x40;
constexpr std::uint8_t kNegativeResponse = 0x7F;
constexpr std::uint8_t kCurrentData = 0x01;
constexpr std::uint8_t kFreezeFrame = 0x02;
constexpr std::uint8_t kClearCodes = 0x04;
constexpr std::uint8_t kStatusPid = 0x01;
constexpr std::uint8_t kDriveCyclePid = 0x41;
constexpr std::uint8_t kEngineSpeedPid = 0x0C;
constexpr std::uint8_t kFreezeCodePid = 0x02;

// What each request asks, in order. The engine speed comes with a read so that the page knows
// whether the engine runs, and before a clear so that a running engine is never cleared. The
// counters since the last clear (distance and time with the lamp on, warm-ups, distance, time)
// come one PID a request, since only CAN ECUs answer several at once. Mode 06's first page of
// monitors follows the codes over CAN; each page it announces brings its monitors' requests.
const std::vector<std::string> kReadRequests = {"0101", "0141", "010C", "0121", "0130", "0131",
                                                "014D", "014E", "03",   "07",   "0A",   "020200",
                                                "0902", "0904", "0906", "090A"};
constexpr std::string_view kFirstMonitorPage = "0600";
const std::vector<std::string> kClearRequests = {"010C"};

std::optional<std::uint8_t> byte_at(std::string_view hex, std::size_t index) {
  if (hex.size() < index * 2 + 2) return std::nullopt;
  const int high = hex_digit_value(hex[index * 2]);
  const int low = hex_digit_value(hex[index * 2 + 1]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<std::uint8_t>(high * 16 + low);
}

std::string request_of(std::uint8_t service, std::uint8_t pid) {
  std::string text;
  append_hex_byte(text, service, HexCase::Upper);
  append_hex_byte(text, pid, HexCase::Upper);
  return text;
}

std::string freeze_request(std::uint8_t pid) {
  std::string text = "02";
  append_hex_byte(text, pid, HexCase::Upper);
  return text + "00";  // frame 0
}

}  // namespace

bool DiagnosticSession::start(std::string_view command, std::int64_t now) {
  if (request_) return false;
  if (command == "DIAG READ") {
    request_ = "read";
    queue_.assign(kReadRequests.begin(), kReadRequests.end());
    if (can_) {
      const auto codes_end = std::find(queue_.begin(), queue_.end(), "0A") + 1;
      queue_.emplace(codes_end, kFirstMonitorPage);
    }
  } else if (command == "DIAG CLEAR") {
    request_ = "clear";
    queue_.assign(kClearRequests.begin(), kClearRequests.end());
  } else {
    return false;
  }
  dropped_ = 0;
  engine_running_ = false;
  freeze_.clear();
  vehicle_.clear();
  monitors_asked_.clear();
  asked_.clear();
  finish_if_done(now);
  return true;
}

std::optional<std::string> DiagnosticSession::next_request() {
  if (!request_ || !asked_.empty() || queue_.empty()) return std::nullopt;
  asked_ = queue_.front();
  queue_.pop_front();
  return asked_;
}

std::vector<std::string> DiagnosticSession::take_output() {
  std::vector<std::string> out;
  out.swap(output_);
  return out;
}

void DiagnosticSession::take_timeout(std::int64_t now) {
  if (asked_.empty()) return;
  asked_.clear();
  finish_if_done(now);
}

void DiagnosticSession::take_reply(const Reply& reply, std::int64_t now) {
  if (asked_.empty()) return;
  dropped_ += reply.bad_lines;
  if (reply.kind == Reply::Kind::BusError) ++dropped_;
  for (const EcuMessage& message : reply.messages) take_message(message, now);
  const std::string asked = std::exchange(asked_, {});
  // The clear goes out only after the engine speed said the engine stands still.
  if (asked == "010C" && request_ == "clear" && !engine_running_) queue_.emplace_back("04");
  // The frame's supported PIDs once an ECU named the code that stored one.
  if (asked == "020200" && !freeze_.empty()) queue_.emplace_front("020000");
  finish_if_done(now);
}

void DiagnosticSession::take_message(const EcuMessage& message, std::int64_t now) {
  if (message.bytes.empty()) return;
  const std::uint8_t response = message.bytes[0];
  const auto asked_service = byte_at(asked_, 0);
  if (response == kNegativeResponse) {
    const ServiceOutcome outcome = read_negative(message, now);
    output_.insert(output_.end(), outcome.lines.begin(), outcome.lines.end());
    return;
  }
  if (!asked_service || response != *asked_service + kPositive) {
    ++dropped_;  // an answer to something else
    return;
  }
  switch (*asked_service) {
    case kCurrentData:
      take_current_data(message, now);
      return;
    case kFreezeFrame:
      take_freeze_data(message);
      return;
    case kClearCodes:
      output_.push_back(obd::cleared_line(now, message.ecu));
      return;
    case obd::kVehicleInfo:
      take_vehicle_info(message);
      return;
    case obd::kMonitorTests:
      take_monitor_tests(message, now);
      return;
    default: {
      const auto codes = obd::parse_trouble_codes(*asked_service, message.bytes);
      if (!codes.ok()) {
        ++dropped_;
        return;
      }
      output_.push_back(obd::codes_line(now, message.ecu, *asked_service, codes.value()));
    }
  }
}

void DiagnosticSession::take_current_data(const EcuMessage& message, std::int64_t now) {
  const ServiceOutcome outcome = read_current_data(message, now);
  output_.insert(output_.end(), outcome.lines.begin(), outcome.lines.end());
  if (message.bytes.size() < 2) return;
  const std::uint8_t pid = message.bytes[1];
  if (pid == kEngineSpeedPid && message.bytes.size() >= 4) {
    const auto rpm = obd::decode_pid(pid, std::span(message.bytes).subspan(2, 2));
    if (rpm && *rpm > 0) engine_running_ = true;
  }
  if (pid != kStatusPid && pid != kDriveCyclePid) return;
  if (message.bytes.size() != 6) {
    ++dropped_;
    return;
  }
  output_.push_back(
      obd::monitors_line(now, message.ecu, pid,
                         {message.bytes[2], message.bytes[3], message.bytes[4], message.bytes[5]}));
}

void DiagnosticSession::take_freeze_data(const EcuMessage& message) {
  // 42, the PID, the frame number, then the data.
  if (message.bytes.size() < 3 || message.bytes[2] != 0) {
    ++dropped_;
    return;
  }
  const std::uint8_t pid = message.bytes[1];
  const auto data = std::span(message.bytes).subspan(3);
  if (pid == kFreezeCodePid) {
    if (data.size() != 2) {
      ++dropped_;
      return;
    }
    // 0000: this ECU holds no freeze frame.
    if (const auto code = obd::trouble_code(data[0], data[1])) freeze_[message.ecu].code = *code;
    return;
  }
  const auto frame = freeze_.find(message.ecu);
  if (frame == freeze_.end()) return;
  if (obd::is_page(pid)) {
    const auto mask = obd::mask_of_reply(data);
    if (!mask) {
      ++dropped_;
      return;
    }
    std::set<std::uint8_t> wanted;
    for (const std::string& queued : queue_) {
      if (const auto queued_pid = byte_at(queued, 1);
          queued.size() == 6 && queued.starts_with("02")) {
        wanted.insert(*queued_pid);
      }
    }
    for (const std::uint8_t frame_pid : obd::pids_of_mask(pid, *mask)) {
      if (frame_pid == kFreezeCodePid || !obd::decoder_for(frame_pid) || wanted.count(frame_pid)) {
        continue;
      }
      wanted.insert(frame_pid);
      // After the frame's page, before the vehicle information.
      const auto vehicle_info = std::find_if(
          queue_.begin(), queue_.end(), [](const std::string& q) { return q.starts_with("09"); });
      queue_.insert(vehicle_info, freeze_request(frame_pid));
    }
    return;
  }
  const auto decoder = obd::decoder_for(pid);
  const auto value = obd::decode_pid(pid, data);
  if (!decoder || !value) {
    ++dropped_;
    return;
  }
  frame->second.readings.push_back({*decoder, *value});
}

void DiagnosticSession::take_vehicle_info(const EcuMessage& message) {
  if (!obd::take_vehicle_info(message.bytes, vehicle_[message.ecu])) ++dropped_;
}

void DiagnosticSession::take_monitor_tests(const EcuMessage& message, std::int64_t now) {
  const ServiceOutcome outcome = read_monitor_tests(message, now);
  if (outcome.lines.empty() && outcome.pages.empty()) {
    ++dropped_;
    return;
  }
  output_.insert(output_.end(), outcome.lines.begin(), outcome.lines.end());
  // Each ECU answers the page for its own monitors; every monitor is asked once for all.
  std::vector<std::string> asks;
  for (const auto& [page, mask] : outcome.pages) {
    for (const std::uint8_t mid : obd::pids_of_mask(page, mask)) {
      if (obd::is_page(mid) || !monitors_asked_.insert(mid).second) continue;
      asks.push_back(request_of(obd::kMonitorTests, mid));
    }
    const auto next = static_cast<std::uint8_t>(page + 32);
    if ((mask & 1U) != 0 && page < obd::kLastPage && monitors_asked_.insert(next).second) {
      asks.push_back(request_of(obd::kMonitorTests, next));
    }
  }
  queue_.insert(queue_.begin(), asks.begin(), asks.end());
}

void DiagnosticSession::finish_if_done(std::int64_t now) {
  if (!request_ || !asked_.empty() || !queue_.empty()) return;
  for (const auto& [ecu, frame] : freeze_) {
    output_.push_back(obd::freeze_line(now, ecu, 0, frame.code, frame.readings));
  }
  for (const auto& [ecu, info] : vehicle_) {
    if (!info.empty()) output_.push_back(obd::vehicle_info_line(now, ecu, info));
  }
  output_.push_back(obd::diag_end_line(now, *request_, dropped_));
  request_.reset();
  freeze_.clear();
  vehicle_.clear();
}

}  // namespace zelk::elm327
