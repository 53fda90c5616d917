// Service 09 of the simulated car: the engine ECU knows the VIN, its calibration and its name.
#include <array>
#include <string_view>

#include "sim/elm327_services.hpp"

namespace zelk::sim {
namespace {

constexpr int kEngineEcu = 0x7E8;
constexpr std::uint8_t kVinPid = 0x02;
// A believable VIN whose ninth character is its ISO 3779 check digit.
constexpr std::string_view kVin = "WZE1LMK55RA123456";
// One calibration ID (sixteen bytes, NUL-padded), its verification number, and the ECU's name
// (twenty bytes: the short name and the full one, each NUL-padded).
constexpr std::string_view kCalibrationId{"ZELK-ENG-0420\0\0\0", 16};
constexpr std::array<std::uint8_t, 4> kCalibrationNumber = {0xA1, 0xB2, 0xC3, 0xD4};
constexpr std::string_view kEcuName{"ECM\0-EngineControl\0\0", 20};

std::vector<std::uint8_t> item(std::uint8_t pid, std::string_view bytes) {
  std::vector<std::uint8_t> reply{0x49, pid, 0x01};  // one data item
  reply.insert(reply.end(), bytes.begin(), bytes.end());
  return reply;
}

}  // namespace

std::vector<EcuAnswer> answer_vehicle_information(const ServiceRequest& request) {
  if (request.bytes.size() != 2) return {};
  switch (request.bytes[1]) {
    case 0x00:  // supported page: 02, 04, 06 and 0A
      return {EcuAnswer{kEngineEcu, {0x49, 0x00, 0x54, 0x40, 0x00, 0x00}}};
    case 0x04:
      return {EcuAnswer{kEngineEcu, item(0x04, kCalibrationId)}};
    case 0x06:
      return {EcuAnswer{kEngineEcu,
                        {0x49, 0x06, 0x01, kCalibrationNumber[0], kCalibrationNumber[1],
                         kCalibrationNumber[2], kCalibrationNumber[3]}}};
    case 0x0A:
      return {EcuAnswer{kEngineEcu, item(0x0A, kEcuName)}};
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
