// Service 09 of the simulated car: the engine ECU knows the VIN, its calibration and its name.
#include <array>
#include <string_view>

#include "base/ecu_id.hpp"
#include "obd/responses.hpp"
#include "obd/vehicle_info.hpp"
#include "sim/elm327_services.hpp"

namespace zelk::sim {
namespace {

constexpr std::uint8_t kInfoResponse = obd::positive_response(obd::kVehicleInfo);

// A believable VIN whose ninth character is its ISO 3779 check digit.
constexpr std::string_view kVin = "WZE1LMK55RA123456";
// One calibration ID (sixteen bytes, NUL-padded), its verification number, and the ECU's name
// (twenty bytes: the short name and the full one, each NUL-padded).
constexpr std::string_view kCalibrationId{"ZELK-ENG-0420\0\0\0", 16};
constexpr std::array<std::uint8_t, 4> kCalibrationNumber = {0xA1, 0xB2, 0xC3, 0xD4};
constexpr std::string_view kEcuName{"ECM\0-EngineControl\0\0", 20};

std::vector<std::uint8_t> item(std::uint8_t pid, std::string_view bytes) {
  std::vector<std::uint8_t> reply{kInfoResponse, pid, 0x01};  // one data item
  reply.insert(reply.end(), bytes.begin(), bytes.end());
  return reply;
}

}  // namespace

std::vector<EcuAnswer> answer_vehicle_information(const ServiceRequest& request) {
  if (request.bytes.size() != 2) return {};
  switch (request.bytes[1]) {
    case 0x00:  // supported page: 02, 04, 06 and 0A
      return {EcuAnswer{kEngineEcu, {kInfoResponse, 0x00, 0x54, 0x40, 0x00, 0x00}}};
    case obd::kCalibrationIdPid:
      return {EcuAnswer{kEngineEcu, item(obd::kCalibrationIdPid, kCalibrationId)}};
    case obd::kCalibrationNumberPid:
      return {EcuAnswer{kEngineEcu,
                        {kInfoResponse, obd::kCalibrationNumberPid, 0x01, kCalibrationNumber[0],
                         kCalibrationNumber[1], kCalibrationNumber[2], kCalibrationNumber[3]}}};
    case obd::kEcuNamePid:
      return {EcuAnswer{kEngineEcu, item(obd::kEcuNamePid, kEcuName)}};
    case obd::kVinPid: {
      std::vector<std::uint8_t> bytes{kInfoResponse, obd::kVinPid, 0x01};  // one data item
      const std::string_view vin = request.faults.vin() ? *request.faults.vin() : kVin;
      bytes.insert(bytes.end(), vin.begin(), vin.end());
      return {EcuAnswer{kEngineEcu, std::move(bytes)}};
    }
    default:
      return {};
  }
}

}  // namespace zelk::sim
