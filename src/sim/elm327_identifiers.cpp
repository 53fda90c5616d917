// Service 22 of the simulated car: a few manufacturer data identifiers, each known to one ECU,
// so a driver's own readings have something to ask. Any other identifier is refused with
// "request out of range", as a real ECU does.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/ecu_id.hpp"
#include "obd/responses.hpp"
#include "sim/elm327_services.hpp"

namespace zelk::sim {
namespace {

constexpr std::uint8_t kService = 0x22;
constexpr int kGearboxEcu = 0x7E9;

std::uint8_t clamped_byte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

struct Identifier {
  int ecu;
  std::uint16_t id;
  std::vector<std::uint8_t> (*data)(const VehicleState&);
};

// The gearbox runs a little cooler than the engine's oil, A-40 in °C.
std::vector<std::uint8_t> gearbox_oil(const VehicleState& s) {
  return {clamped_byte(s.oil_c - 8 + 40)};
}
// The engine ECU's own measure of the supply, (A*256+B)/1000 in V.
std::vector<std::uint8_t> supply_voltage(const VehicleState& s) {
  const long millivolts = std::clamp(std::lround(s.voltage_v * 1000), 0L, 65535L);
  return {static_cast<std::uint8_t>(millivolts >> 8), static_cast<std::uint8_t>(millivolts & 0xFF)};
}
// Exhaust gas in the engine ECU's own scale, signed(A,B)/10 in °C.
std::vector<std::uint8_t> exhaust_gas(const VehicleState& s) {
  const long tenths = std::clamp(std::lround(s.exhaust_gas_c * 10), -32768L, 32767L);
  const auto word = static_cast<std::uint16_t>(tenths);
  return {static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)};
}

const std::array<Identifier, 3> kIdentifiers = {{
    {kGearboxEcu, 0x1154, gearbox_oil},
    {kEngineEcu, 0x1131, supply_voltage},
    {kEngineEcu, 0x1160, exhaust_gas},
}};

}  // namespace

std::vector<EcuAnswer> answer_manufacturer_data(const ServiceRequest& request) {
  const int addressed = request.target == 0 ? 0 : request.target + 8;
  const int refusing = addressed == 0 ? kEngineEcu : addressed;
  const EcuAnswer refusal{refusing, {obd::kNegativeResponse, kService, obd::kRequestOutOfRange}};
  if (request.bytes.size() != 3) return {refusal};
  const auto id = static_cast<std::uint16_t>(request.bytes[1] << 8 | request.bytes[2]);
  for (const Identifier& identifier : kIdentifiers) {
    if (identifier.id != id || (addressed != 0 && identifier.ecu != addressed)) continue;
    std::vector<std::uint8_t> bytes{0x62, request.bytes[1], request.bytes[2]};
    const std::vector<std::uint8_t> data = identifier.data(request.state);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {EcuAnswer{identifier.ecu, std::move(bytes)}};
  }
  return {refusal};
}

}  // namespace zelk::sim
