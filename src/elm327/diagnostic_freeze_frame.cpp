// Mode 02, frame 0: the code that stored the frame (0202), the frame's supported pages and each
// PID it holds, read by the Mode 01 table; one freeze message per ECU when the request ends.
#include <algorithm>
#include <set>
#include <span>

#include "base/hex.hpp"
#include "elm327/diagnostic_services.hpp"
#include "obd/diagnostic_messages.hpp"
#include "obd/mode01.hpp"
#include "obd/supported_pages.hpp"
#include "obd/trouble_codes.hpp"

namespace zelk::elm327 {
namespace {

std::string freeze_request(std::uint8_t pid) {
  std::string text = "02";
  append_hex_byte(text, pid, HexCase::Upper);
  return text + "00";  // frame 0
}

// Asks for the PIDs a page of the frame names that are not asked yet, after the frame's other
// requests and before the vehicle information.
void ask_frame_pids(std::uint8_t page, std::uint32_t mask, DiagnosticWork& work) {
  std::set<std::uint8_t> wanted;
  for (const std::string& queued : work.queue) {
    if (const auto queued_pid = request_byte(queued, 1);
        queued.size() == 6 && queued.starts_with("02")) {
      wanted.insert(*queued_pid);
    }
  }
  for (const std::uint8_t frame_pid : obd::pids_of_mask(page, mask)) {
    if (frame_pid == obd::kFreezeCodePid || !obd::decoder_for(frame_pid) ||
        wanted.count(frame_pid)) {
      continue;
    }
    wanted.insert(frame_pid);
    const auto vehicle_info =
        std::find_if(work.queue.begin(), work.queue.end(),
                     [](const std::string& q) { return q.starts_with("09"); });
    work.queue.insert(vehicle_info, freeze_request(frame_pid));
  }
}

}  // namespace

void take_freeze_frame(const EcuMessage& message, std::int64_t /*now*/, DiagnosticWork& work) {
  // 42, the PID, the frame number, then the data.
  if (message.bytes.size() < 3 || message.bytes[2] != 0) {
    ++work.dropped;
    return;
  }
  const std::uint8_t pid = message.bytes[1];
  const auto data = std::span(message.bytes).subspan(3);
  if (pid == obd::kFreezeCodePid) {
    if (data.size() != 2) {
      ++work.dropped;
      return;
    }
    // 0000: this ECU holds no freeze frame.
    if (const auto code = obd::trouble_code(data[0], data[1]))
      work.freeze[message.ecu].code = *code;
    return;
  }
  const auto frame = work.freeze.find(message.ecu);
  if (frame == work.freeze.end()) return;
  if (obd::is_page(pid)) {
    const auto mask = obd::mask_of_reply(data);
    if (!mask) {
      ++work.dropped;
      return;
    }
    ask_frame_pids(pid, *mask, work);
    return;
  }
  const auto decoder = obd::decoder_for(pid);
  const auto value = obd::decode_pid(pid, data);
  if (!decoder || !value) {
    ++work.dropped;
    return;
  }
  frame->second.readings.push_back({*decoder, *value});
}

void ask_freeze_page(std::string_view asked, DiagnosticWork& work) {
  // The frame's supported PIDs once an ECU named the code that stored one.
  if (asked == "020200" && !work.freeze.empty()) work.queue.emplace_front("020000");
}

void finish_freeze_frames(std::int64_t now, DiagnosticWork& work) {
  for (const auto& [ecu, frame] : work.freeze) {
    work.output.push_back(obd::freeze_line(now, ecu, 0, frame.code, frame.readings));
  }
  work.freeze.clear();
}

}  // namespace zelk::elm327
