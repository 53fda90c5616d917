// Service 06 of the simulated car, in the CAN form: the engine ECU runs three of the monitors its
// readiness bytes say it runs; the oxygen sensor's and the EVAP system's tests pass and the
// catalyst's fails (what sets P0420 on a real car).
#include <array>

#include "base/ecu_id.hpp"
#include "obd/monitor_tests.hpp"
#include "obd/responses.hpp"
#include "sim/elm327_services.hpp"

namespace zelk::sim {
namespace {

struct SimTest {
  std::uint8_t mid;
  std::uint8_t tid;
  std::uint8_t unit_id;
  std::uint16_t value;
  std::uint16_t min;
  std::uint16_t max;
};

const std::array<SimTest, 5> kTests = {{
    // Oxygen sensor bank 1 sensor 1: switch voltages (1 mV a count) and a switch time in ms.
    {0x01, 0x01, 0x0B, 450, 400, 500},
    {0x01, 0x02, 0x0B, 420, 350, 480},
    {0x01, 0x05, 0x10, 72, 0, 150},
    // Catalyst bank 1: the oxygen storage ratio is above its limit.
    {0x21, 0x80, 0x20, 200, 0, 150},
    // EVAP, the 0.020" leak check: the pressure's rise in Pa/s (a quarter a count).
    {0x3C, 0x80, 0x29, 40, 0, 100},
}};

// The supported monitors: page 00 holds 01 and says a later page has more; page 20 holds 21
// and 3C.
std::vector<std::uint8_t> page_answer(std::uint8_t page) {
  std::uint32_t mask = 0;
  if (page == 0x00) mask = (1U << 31) | 1U;
  if (page == 0x20) mask = (1U << 31) | (1U << (32 - (0x3C - 0x20)));
  if (mask == 0) return {};
  return {obd::positive_response(obd::kMonitorTests), page,
          static_cast<std::uint8_t>(mask >> 24),      static_cast<std::uint8_t>(mask >> 16),
          static_cast<std::uint8_t>(mask >> 8),       static_cast<std::uint8_t>(mask)};
}

void append_count(std::vector<std::uint8_t>& bytes, std::uint16_t count) {
  bytes.push_back(static_cast<std::uint8_t>(count >> 8));
  bytes.push_back(static_cast<std::uint8_t>(count));
}

}  // namespace

std::vector<EcuAnswer> answer_monitor_tests(const ServiceRequest& request) {
  if (request.bytes.size() != 2) return {};
  const std::uint8_t mid = request.bytes[1];
  if (mid % 32 == 0) {
    auto page = page_answer(mid);
    if (page.empty()) return {};
    return {EcuAnswer{kEngineEcu, std::move(page)}};
  }
  std::vector<std::uint8_t> bytes{obd::positive_response(obd::kMonitorTests)};
  for (const SimTest& test : kTests) {
    if (test.mid != mid) continue;
    bytes.insert(bytes.end(), {test.mid, test.tid, test.unit_id});
    append_count(bytes, test.value);
    append_count(bytes, test.min);
    append_count(bytes, test.max);
  }
  if (bytes.size() == 1) return {};
  return {EcuAnswer{kEngineEcu, std::move(bytes)}};
}

}  // namespace zelk::sim
