#include "elm327/diagnostic_services.hpp"

#include <algorithm>

#include "base/hex.hpp"
#include "obd/mode01.hpp"
#include "obd/monitor_tests.hpp"
#include "obd/trouble_codes.hpp"
#include "obd/vehicle_info.hpp"

namespace zelk::elm327 {
namespace {

// The engine speed comes with a read so that the page knows whether the engine runs. The
// counters since the last clear (distance and time with the lamp on, warm-ups, distance, time)
// come one PID a request, since only CAN ECUs answer several at once. Mode 06's first page of
// monitors follows the codes; each page it announces brings its monitors' requests. The freeze
// frame's code comes before its page and PIDs.
const std::vector<DiagnosticService> kServices = {
    {obd::kCurrentData,
     {"0101", "0141", "010C", "0121", "0130", "0131", "014D", "014E"},
     false,
     take_current_data,
     nullptr,
     nullptr},
    {obd::kStoredCodes, {"03"}, false, take_trouble_codes, nullptr, nullptr},
    {obd::kPendingCodes, {"07"}, false, take_trouble_codes, nullptr, nullptr},
    {obd::kPermanentCodes, {"0A"}, false, take_trouble_codes, nullptr, nullptr},
    {obd::kMonitorTests, {"0600"}, true, take_monitor_tests, nullptr, nullptr},
    {obd::kFreezeFrame,
     {"020200"},
     false,
     take_freeze_frame,
     ask_freeze_page,
     finish_freeze_frames},
    {obd::kVehicleInfo,
     {"0902", "0904", "0906", "090A"},
     false,
     take_vehicle_info,
     nullptr,
     finish_vehicle_info},
    // Asked only by a clear, once the engine stands still.
    {obd::kClearCodes, {}, false, take_cleared, nullptr, nullptr},
};

}  // namespace

void DiagnosticWork::begin(std::deque<std::string> requests) {
  queue = std::move(requests);
  dropped = 0;
  engine_running = false;
  freeze.clear();
  vehicle.clear();
  monitors_asked.clear();
}

std::span<const DiagnosticService> diagnostic_services() { return kServices; }

const DiagnosticService* diagnostic_service(std::uint8_t service) {
  const auto row =
      std::find_if(kServices.begin(), kServices.end(),
                   [service](const DiagnosticService& s) { return s.service == service; });
  return row == kServices.end() ? nullptr : &*row;
}

std::optional<std::uint8_t> request_byte(std::string_view request, std::size_t index) {
  if (request.size() < index * 2 + 2) return std::nullopt;
  const int high = hex_digit_value(request[index * 2]);
  const int low = hex_digit_value(request[index * 2 + 1]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<std::uint8_t>(high * 16 + low);
}

}  // namespace zelk::elm327
