/*
 * Reads Mode 09 replies into text and files them by PID. take_vehicle_info picks the parser from
 * the reply's second byte, and keep stores the result or reports the failure. Every parser goes
 * through items, which checks the service and PID and strips the three leading bytes; the two
 * calibration parsers share read_fields, which also holds the count byte against the length. A
 * reply is taken whole or not at all.
 */
#include "obd/vehicle_info.hpp"

#include <utility>
#include <vector>

#include "base/hex.hpp"
#include "obd/responses.hpp"

namespace zelk::obd {
namespace {

// Each calibration ID fills sixteen bytes, each verification number four, the ECU's name twenty.
constexpr std::size_t kCalibrationIdBytes = 16;
constexpr std::size_t kCalibrationNumberBytes = 4;
constexpr std::size_t kEcuNameBytes = 20;

// Space to tilde; a NUL is not printable, so each parser decides on its own where padding may
// stand.
bool printable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// The returned span points into the reply's bytes and owns nothing, so it must not outlive them.
// The count byte is required but not judged here.
Result<std::span<const std::uint8_t>> items(std::span<const std::uint8_t> reply, std::uint8_t pid) {
  if (reply.size() < 3 || reply[0] != positive_response(kVehicleInfo) || reply[1] != pid) {
    return Result<std::span<const std::uint8_t>>::failure("Not a reply to this request");
  }
  return reply.subspan(3);
}

using Texts = Result<std::vector<std::string>>;

// The reply's data items, its count byte's number of `field_bytes` each, each put into words by
// `read` (a field it makes nothing of is left out); `mismatch` when the count and the reply's
// length disagree, and the first failure of `read`.
template <class Read>
Texts read_fields(std::span<const std::uint8_t> reply, std::uint8_t pid, std::size_t field_bytes,
                  const char* mismatch, Read read) {
  auto body = items(reply, pid);
  if (!body.ok()) return Texts::failure(body.error());
  const std::size_t count = reply[2];
  // Makes the subspan calls below stay in range: two IDs need exactly 32 bytes after the count.
  if (body.value().size() != count * field_bytes) return Texts::failure(mismatch);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    Result<std::string> text = read(body.value().subspan(i * field_bytes, field_bytes));
    if (!text.ok()) return Texts::failure(text.error());
    // A field of padding alone reads as empty text and is skipped. A count of zero without data
    // succeeds with an empty list.
    if (!text.value().empty()) texts.push_back(std::move(text.value()));
  }
  return texts;
}

// A failed parse leaves what an earlier reply stored untouched. The flag is only ever lowered
// here, so the caller must start it at true.
template <typename T>
void keep(Result<T> parsed, std::optional<T>& into, bool& ok) {
  if (parsed.ok())
    into = std::move(parsed.value());
  else
    ok = false;
}

}  // namespace

Result<std::string> parse_vin(std::span<const std::uint8_t> reply) {
  auto body = items(reply, kVinPid);
  if (!body.ok()) return Result<std::string>::failure(body.error());
  std::span<const std::uint8_t> text = body.value();
  while (!text.empty() && text.front() == 0) text = text.subspan(1);
  // Covers both a reply without data and one of NULs alone.
  if (text.empty()) return Result<std::string>::failure("The reply holds no VIN");
  std::string vin;
  // Only leading NULs were removed, so one in the middle or at the end fails the reply here.
  for (const std::uint8_t byte : text) {
    if (!printable(byte))
      return Result<std::string>::failure("The VIN holds a byte that is no text");
    vin += static_cast<char>(byte);
  }
  return vin;
}

Result<std::vector<std::string>> parse_calibration_ids(std::span<const std::uint8_t> reply) {
  return read_fields(
      reply, kCalibrationIdPid, kCalibrationIdBytes, "The ID count does not match the reply",
      [](std::span<const std::uint8_t> field) -> Result<std::string> {
        std::string id;
        // Set at the first NUL; from then on only NULs may follow. "AB", NUL, "C" therefore fails
        // instead of being joined to "ABC".
        bool padding = false;
        for (const std::uint8_t byte : field) {
          if (byte == 0) {
            padding = true;
          } else if (padding || !printable(byte)) {
            return Result<std::string>::failure("A calibration ID holds a byte that is no text");
          } else {
            id += static_cast<char>(byte);
          }
        }
        return id;
      });
}

Result<std::vector<std::string>> parse_calibration_numbers(std::span<const std::uint8_t> reply) {
  return read_fields(reply, kCalibrationNumberPid, kCalibrationNumberBytes,
                     "The number count does not match the reply",
                     [](std::span<const std::uint8_t> field) -> Result<std::string> {
                       std::string number;
                       // Any byte value is valid here, and leading zeros stay: 00 00 12 AB becomes
                       // "000012AB".
                       for (const std::uint8_t byte : field) {
                         append_hex_byte(number, byte, HexCase::Upper);
                       }
                       return number;
                     });
}

Result<std::string> parse_ecu_name(std::span<const std::uint8_t> reply) {
  auto body = items(reply, kEcuNamePid);
  if (!body.ok()) return Result<std::string>::failure(body.error());
  if (body.value().size() != kEcuNameBytes) {
    return Result<std::string>::failure("The ECU name is not twenty bytes long");
  }
  std::string name;
  for (const std::uint8_t byte : body.value()) {
    // NULs are skipped wherever they stand, because the short name's padding comes before the dash
    // and the full name.
    if (byte == 0) continue;
    if (!printable(byte))
      return Result<std::string>::failure("The ECU name holds a byte that is no text");
    name += static_cast<char>(byte);
  }
  if (name.empty()) return Result<std::string>::failure("The reply holds no ECU name");
  return name;
}

bool take_vehicle_info(std::span<const std::uint8_t> reply, VehicleInfo& info) {
  // The PID is read before any parser has checked the length.
  if (reply.size() < 2) return false;
  bool ok = true;
  switch (reply[1]) {
    case kVinPid:
      keep(parse_vin(reply), info.vin, ok);
      break;
    case kCalibrationIdPid:
      keep(parse_calibration_ids(reply), info.calibration_ids, ok);
      break;
    case kCalibrationNumberPid:
      keep(parse_calibration_numbers(reply), info.calibration_numbers, ok);
      break;
    case kEcuNamePid:
      keep(parse_ecu_name(reply), info.ecu_name, ok);
      break;
    // An unread PID leaves both info and the result as they were, so it counts as success.
    default:
      break;
  }
  return ok;
}

}  // namespace zelk::obd
