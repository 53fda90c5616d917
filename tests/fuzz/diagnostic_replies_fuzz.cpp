// Feeds arbitrary ECU responses to the trouble-code and vehicle-information parsers and checks
// what they accept: every code is of the five-character form and stands for the bytes it came
// from, no more codes than the reply counts, and a VIN or calibration ID is printable text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "obd/trouble_codes.hpp"
#include "obd/vehicle_info.hpp"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

bool printable(const std::string& text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> reply(data, size);
  for (const std::uint8_t service :
       {zelk::obd::kStoredCodes, zelk::obd::kPendingCodes, zelk::obd::kPermanentCodes}) {
    const auto codes = zelk::obd::parse_trouble_codes(service, reply);
    if (!codes.ok()) continue;
    check(size >= 2 && codes.value().size() <= reply[1]);
    for (const std::string& code : codes.value()) {
      const auto bytes = zelk::obd::trouble_code_bytes(code);
      check(bytes.has_value());
      check(zelk::obd::trouble_code((*bytes)[0], (*bytes)[1]) == code);
    }
  }
  if (const auto vin = zelk::obd::parse_vin(reply); vin.ok()) {
    check(!vin.value().empty() && printable(vin.value()));
  }
  if (const auto ids = zelk::obd::parse_calibration_ids(reply); ids.ok()) {
    for (const std::string& id : ids.value())
      check(!id.empty() && id.size() <= 16 && printable(id));
  }
  return 0;
}
