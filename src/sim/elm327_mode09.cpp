// Service 09 of the simulated car: the engine ECU knows the VIN.
#include <string_view>

#include "sim/elm327_services.hpp"

namespace zelk::sim {
namespace {

constexpr int kEngineEcu = 0x7E8;
constexpr std::uint8_t kVinPid = 0x02;
// A believable VIN whose ninth character is its ISO 3779 check digit.
constexpr std::string_view kVin = "WZE1LMK55RA123456";

}  // namespace

std::vector<EcuAnswer> answer_vehicle_information(const ServiceRequest& request) {
  if (request.bytes.size() != 2) return {};
  switch (request.bytes[1]) {
    case 0x00:  // supported page: the VIN only
      return {EcuAnswer{kEngineEcu, {0x49, 0x00, 0x40, 0x00, 0x00, 0x00}}};
    case kVinPid: {
      std::vector<std::uint8_t> bytes{0x49, kVinPid, 0x01};  // one data item
      const std::string_view vin = request.faults.vin() ? *request.faults.vin() : kVin;
      bytes.insert(bytes.end(), vin.begin(), vin.end());
      return {EcuAnswer{kEngineEcu, std::move(bytes)}};
    }
    default:
      return {};
  }
}

}  // namespace zelk::sim
