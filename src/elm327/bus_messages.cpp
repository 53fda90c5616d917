#include "elm327/bus_messages.hpp"
#include "obd/responses.hpp"
#include "obd/trouble_codes.hpp"
#include "obd/vehicle_info.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace zelk::elm327 {
namespace {

constexpr std::uint8_t kInfoResponse = obd::positive_response(obd::kVehicleInfo);
constexpr std::size_t kMostCodes = 255;

bool is_codes(std::uint8_t response) {
  return response == obd::positive_response(obd::kStoredCodes) ||
         response == obd::positive_response(obd::kPendingCodes) ||
         response == obd::positive_response(obd::kPermanentCodes);
}

// The vehicle information that comes in numbered messages: the even PIDs but the supported
// pages (multiples of 0x20). The odd PIDs, message counts, come in one message as they are.
bool is_numbered(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= 3 && bytes[0] == kInfoResponse && bytes[1] % 0x20 != 0 &&
         bytes[1] % 2 == 0;
}

// The size of one item of a numbered PID: the calibration IDs hold 16 bytes, the verification
// numbers 4, the performance counters 2; the VIN is a single item.
std::optional<std::size_t> item_size(std::uint8_t pid) {
  switch (pid) {
    case 0x04:
      return 16;
    case 0x06:
      return 4;
    case 0x08:
    case 0x0B:
      return 2;
    default:
      return std::nullopt;
  }
}

struct Group {
  std::size_t first;  // where the whole response goes among the others
  std::vector<std::uint8_t> bytes;
  int next_number = 1;
  bool broken = false;
};

void add_codes(Group& group, const std::vector<std::uint8_t>& bytes) {
  if (group.bytes.empty()) group.bytes = {bytes[0], 0};
  if ((bytes.size() - 1) % 2 != 0) group.broken = true;
  group.bytes.insert(group.bytes.end(), bytes.begin() + 1, bytes.end());
}

void add_numbered(Group& group, const std::vector<std::uint8_t>& bytes) {
  if (group.bytes.empty()) group.bytes = {bytes[0], bytes[1], 0};
  if (bytes[2] != group.next_number) group.broken = true;
  ++group.next_number;
  group.bytes.insert(group.bytes.end(), bytes.begin() + 3, bytes.end());
}

// The count byte CAN carries, from what the messages held.
bool finish(Group& group) {
  if (group.broken) return false;
  std::vector<std::uint8_t>& bytes = group.bytes;
  if (is_codes(bytes[0])) {
    const std::size_t codes = (bytes.size() - 2) / 2;
    if (codes > kMostCodes) return false;
    bytes[1] = static_cast<std::uint8_t>(codes);
    return true;
  }
  const std::size_t data = bytes.size() - 3;
  if (bytes[1] == obd::kVinPid) {
    bytes[2] = 1;
  } else if (const auto size = item_size(bytes[1])) {
    if (data % *size != 0 || data / *size > kMostCodes) return false;
    bytes[2] = static_cast<std::uint8_t>(data / *size);
  } else {
    bytes[2] = static_cast<std::uint8_t>(group.next_number - 1);
  }
  return true;
}

}  // namespace

std::vector<EcuMessage> whole_responses(const std::vector<EcuMessage>& messages, int& bad_lines) {
  // One slot for each response, in the order its first message came.
  std::vector<std::optional<EcuMessage>> slots;
  std::map<std::pair<int, int>, Group> groups;  // (ECU, response and PID) -> what came so far
  for (const EcuMessage& message : messages) {
    const auto& bytes = message.bytes;
    const bool codes = !bytes.empty() && is_codes(bytes[0]);
    const bool numbered = is_numbered(bytes);
    if (!codes && !numbered) {
      if (bytes.size() >= 3 && bytes[0] == kInfoResponse && bytes[1] % 0x20 == 0) {
        // A supported page: message 1 of 1, without the number CAN leaves out.
        std::vector<std::uint8_t> page{bytes[0], bytes[1]};
        page.insert(page.end(), bytes.begin() + 3, bytes.end());
        slots.emplace_back(EcuMessage{message.ecu, std::move(page)});
      } else {
        slots.emplace_back(message);
      }
      continue;
    }
    const int key = codes ? bytes[0] : bytes[0] << 8 | bytes[1];
    auto [it, added] = groups.try_emplace({message.ecu, key}, Group{slots.size(), {}});
    if (added) slots.emplace_back(std::nullopt);
    if (codes) {
      add_codes(it->second, bytes);
    } else {
      add_numbered(it->second, bytes);
    }
  }
  for (auto& [key, group] : groups) {
    if (finish(group)) {
      slots[group.first] = EcuMessage{key.first, std::move(group.bytes)};
    } else {
      ++bad_lines;
    }
  }
  std::vector<EcuMessage> whole;
  for (auto& slot : slots) {
    if (slot) whole.push_back(std::move(*slot));
  }
  return whole;
}

}  // namespace zelk::elm327
