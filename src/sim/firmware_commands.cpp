/*
 * Turns one command line into a FirmwareCommand. Words match exactly, case included; a line
 * starting with "MASK " goes to the argument parser, which fills the ECU, page and mask only if
 * all three are valid. Anything else keeps the default kind, Unknown.
 */
#include "sim/firmware_commands.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "base/ecu_id.hpp"

namespace zelk::sim {
namespace {

using Kind = FirmwareCommand::Kind;

// For example, "7E8 1 2147483648" gives ECU 0x7E8, page index 1 and mask 0x80000000, which is PID
// 0x21.
bool parse_mask_arguments(std::string_view args, FirmwareCommand& out) {
  // "<ECU hex x3> <page digit> <mask decimal>", single spaces.
  if (args.size() < 7 || args[3] != ' ' || args[5] != ' ') return false;
  unsigned ecu = 0;
  const auto [ecu_end, ecu_ec] = std::from_chars(args.data(), args.data() + 3, ecu, 16);
  if (ecu_ec != std::errc() || ecu_end != args.data() + 3 || !is_ecu_id(ecu)) {
    return false;
  }
  if (args[4] < '0' || args[4] > '7') return false;
  std::string_view mask_text = args.substr(6);
  // std::from_chars takes no leading plus itself, so one is removed here.
  if (!mask_text.empty() && mask_text.front() == '+') mask_text.remove_prefix(1);
  std::uint32_t mask = 0;
  const char* end = mask_text.data() + mask_text.size();
  const auto [mask_end, mask_ec] = std::from_chars(mask_text.data(), end, mask, 10);
  // The whole text must be digits that fit 32 bits: 4294967296, or a trailing space, makes the
  // command a BadMask.
  if (mask_text.empty() || mask_ec != std::errc() || mask_end != end) return false;
  out.ecu = static_cast<int>(ecu);
  out.page_index = args[4] - '0';
  out.mask = mask;
  return true;
}

}  // namespace

FirmwareCommand parse_firmware_command(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  static constexpr std::array<std::pair<std::string_view, Kind>, 6> kWords = {{
      {"START", Kind::Start},
      {"PAUSE", Kind::Pause},
      {"RECORD", Kind::Record},
      {"CLEAR", Kind::Clear},
      {"POLL", Kind::Poll},
      {"PING", Kind::Ping},
  }};
  FirmwareCommand command;
  for (const auto& [word, kind] : kWords) {
    if (line == word) {
      command.kind = kind;
      return command;
    }
  }
  constexpr std::string_view kMaskPrefix = "MASK ";
  if (line.substr(0, kMaskPrefix.size()) == kMaskPrefix) {
    command.kind =
        parse_mask_arguments(line.substr(kMaskPrefix.size()), command) ? Kind::Mask : Kind::BadMask;
  }
  return command;
}

}  // namespace zelk::sim
