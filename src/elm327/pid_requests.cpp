// The Mode 01 side of the adapter's firmware: how each PID is asked (alone or with others, with
// the count of answers) and what an ECU's answer to several PIDs at once says of the next ones.
#include <algorithm>

#include "base/hex.hpp"
#include "elm327/adapter_firmware.hpp"
#include "elm327/service_replies.hpp"
#include "obd/mode01.hpp"
#include "obd/responses.hpp"
#include "obd/supported_pages.hpp"

namespace zelk::elm327 {

std::string AdapterFirmware::pids_text(const std::vector<std::uint8_t>& pids) const {
  std::string text = "01";
  for (const std::uint8_t pid : pids) append_hex_byte(text, pid, HexCase::Upper);
  // The adapter stops at the one answer known to come instead of waiting out its timeout: a PID
  // one ECU answers in one CAN frame (the count is of frames). Only alone, so that a "?" to
  // several PIDs still says the adapter refused them together.
  if (!count_digit_ || pids.size() != 1) return text;
  const auto length = obd::data_length(pids[0]);
  const bool one_frame = length && !obd::is_page(pids[0]) && 2 + *length <= kSingleFrameBytes;
  if (one_frame && ecus_for(pids[0]).size() == 1) text += '1';
  return text;
}

bool AdapterFirmware::alone(std::uint8_t pid) const {
  // A PID of unknown length can only be cut from a reply where it comes alone.
  if (!obd::data_length(pid)) return true;
  const std::set<int> ecus = ecus_for(pid);
  return std::any_of(ecus.begin(), ecus.end(),
                     [this](int ecu) { return one_pid_ecus_.count(ecu) != 0; });
}

void AdapterFirmware::refused_together(const std::vector<std::uint8_t>& pids, std::set<int> ecus) {
  fell_back_ = true;
  if (ecus.empty()) multi_pid_ = false;
  one_pid_ecus_.merge(ecus);
  for (const std::uint8_t pid : pids) ask_alone(pid);
}

void AdapterFirmware::ask_alone(std::uint8_t pid) {
  if (std::find(ask_alone_.begin(), ask_alone_.end(), pid) == ask_alone_.end())
    ask_alone_.push_back(pid);
}

void AdapterFirmware::take_pids(const AdapterRequest& request, const Reply& reply,
                                std::int64_t now) {
  const bool together = request.pids.size() > 1;
  for (const EcuMessage& message : reply.messages) {
    std::vector<std::uint8_t> expected;
    for (const std::uint8_t pid : request.pids) {
      if (ecus_for(pid).count(message.ecu) != 0) expected.push_back(pid);
    }
    // A refusal of several PIDs says nothing of each alone: they are asked again, one a request.
    if (together && !message.bytes.empty() && message.bytes[0] == obd::kNegativeResponse) {
      if (!expected.empty()) refused_together(expected, {message.ecu});
      continue;
    }
    ServiceOutcome outcome = read_response(message, now);
    for (std::string& line : outcome.lines) emit(std::move(line));
    if (outcome.lines.empty()) continue;
    ++replies_;
    core_.note_reply(message.ecu);
    for (const auto& [page, mask] : outcome.pages)
      core_.plan().page_answered(message.ecu, page, mask);
    if (!together) continue;
    std::vector<std::uint8_t> missing;
    for (const std::uint8_t pid : expected) {
      if (std::find(outcome.answered.begin(), outcome.answered.end(), pid) ==
          outcome.answered.end())
        missing.push_back(pid);
    }
    if (missing.empty()) continue;
    // A clone that takes several PIDs but answers only the first is asked one at a time; an
    // ECU that answered some is asked the rest alone.
    if (outcome.answered.size() == 1 && expected.size() > 1) {
      refused_together(missing, {message.ecu});
    } else {
      for (const std::uint8_t pid : missing) ask_alone(pid);
    }
  }
  if (core_.plan().page_to_read() && is_page_request(request)) core_.page_finished();
}

}  // namespace zelk::elm327
