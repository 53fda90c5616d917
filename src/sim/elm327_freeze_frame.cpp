// Service 02 of the simulated car: frame 0 of the engine's freeze frame, asked PID by PID (and
// frame number) like current data. PID 02 names the code that stored the frame, 0000 for none.
#include "obd/mode01.hpp"
#include "obd/responses.hpp"
#include "obd/supported_pages.hpp"
#include "sim/elm327_services.hpp"
#include "sim/pid_codec.hpp"
#include "sim/vehicle_ecus.hpp"

namespace zelk::sim {
namespace {

// The readings a freeze frame keeps: what says how the engine ran when the fault was stored.
constexpr std::array<std::uint8_t, 9> kFramePids = {0x04, 0x05, 0x06, 0x07, 0x0B,
                                                    0x0C, 0x0D, 0x0F, 0x11};

bool in_frame(const SimEcu& ecu, std::uint8_t pid) {
  for (const std::uint8_t frame_pid : kFramePids) {
    if (frame_pid == pid) return ecu.supports(pid);
  }
  return false;
}

std::uint32_t frame_page_mask(const SimEcu& ecu, int page) {
  std::uint32_t mask = 0;
  for (int n = 1; n < 32; ++n) {
    const int pid = page + n;
    if (pid == obd::kFreezeCodePid ||
        (pid < 256 && in_frame(ecu, static_cast<std::uint8_t>(pid)))) {
      mask |= 1u << (32 - n);
    }
  }
  return mask;
}

}  // namespace

std::vector<EcuAnswer> answer_freeze_frame(const ServiceRequest& request) {
  const std::span<const std::uint8_t> pairs = request.bytes.subspan(1);
  if (pairs.empty() || pairs.size() % 2 != 0) return {};
  const auto& frame = request.faults.freeze_frame();
  std::vector<EcuAnswer> answers;
  for (const SimEcu& ecu : vehicle_ecus()) {
    const bool holds = frame && frame->ecu == ecu.id;
    std::vector<std::uint8_t> bytes{obd::positive_response(obd::kFreezeFrame)};
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
      const std::uint8_t pid = pairs[i];
      // Only frame 0 exists.
      if (pairs[i + 1] != 0) continue;
      if (pid == obd::kFreezeCodePid) {
        const std::array<std::uint8_t, 2> code =
            holds ? frame->code : std::array<std::uint8_t, 2>{};
        bytes.insert(bytes.end(), {pid, 0x00, code[0], code[1]});
      } else if (obd::is_page(pid) && pid == 0) {
        const std::uint32_t mask = holds ? frame_page_mask(ecu, 0) : 0;
        bytes.insert(bytes.end(),
                     {pid, 0x00, static_cast<std::uint8_t>(mask >> 24),
                      static_cast<std::uint8_t>(mask >> 16), static_cast<std::uint8_t>(mask >> 8),
                      static_cast<std::uint8_t>(mask)});
      } else if (holds && in_frame(ecu, pid)) {
        const std::vector<std::uint8_t> data = encode_pid(pid, frame->state);
        bytes.insert(bytes.end(), {pid, 0x00});
        bytes.insert(bytes.end(), data.begin(), data.end());
      }
    }
    if (bytes.size() > 1) answers.push_back(EcuAnswer{ecu.id, std::move(bytes)});
  }
  return answers;
}

}  // namespace zelk::sim
