/*
 * Turns one line of command text into an InterfaceCommand, or into nothing when any part of it is
 * off. parse_command tries the fixed words first, then the RAW prefix, and only then splits the
 * text at spaces for CUSTOM and MASK. Small field parsers check length, digits and range and
 * return nullopt on failure, so a command comes back only when each of its fields has passed.
 */
#include "obd/command_grammar.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "base/ecu_id.hpp"
#include "base/hex.hpp"

namespace zelk::obd {
namespace {

// Compared with the whole text, so an entry may hold a space: "DIAG READ" matches here before
// anything is split.
constexpr std::array<std::string_view, 9> kFixedWords = {
    "PING", "POLL", "START", "PAUSE", "CLEAR", "RECORD",
    // Diagnostic services, answered by adapters that reach them (the interface's firmware does
    // not).
    "DIAG READ", "DIAG CLEAR",
    // For an adapter: the vehicle is known to answer one PID a request.
    "ONE PID"};
constexpr unsigned kLastPageIndex = 7;
constexpr std::string_view kRawPrefix = "RAW ";
// One CAN single frame: a service and six bytes.
constexpr std::size_t kLongestRawHex = 14;
// The AT commands that change nothing: voltage, identity, protocol, CAN status, ignition input,
// K-line key words, the programmable parameters' summary.
constexpr std::array<std::string_view, 10> kReadingAtCommands = {
    "ATRV", "ATI", "AT@1", "AT@2", "ATDP", "ATDPN", "ATCS", "ATIGN", "ATKW", "ATPPS"};

// Two spaces in a row give an empty field, which is how doubled, leading or trailing spaces end up
// refused. Empty text gives one empty field, so the result has at least one entry.
std::vector<std::string_view> split_on_spaces(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t space = text.find(' '); space != std::string_view::npos;
       space = text.find(' ', start)) {
    fields.push_back(text.substr(start, space - start));
    start = space + 1;
  }
  fields.push_back(text.substr(start));
  return fields;
}

// "7E8" builds up as 7, then 7*16+14 = 126, then 126*16+8 = 2024. Three digits reach 4095 at most,
// so the value fits 16 bits.
std::optional<std::uint16_t> parse_ecu(std::string_view field) {
  if (field.size() != 3) return std::nullopt;
  unsigned value = 0;
  for (const char c : field) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  if (!is_ecu_id(value)) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<std::uint8_t> parse_page_index(std::string_view field) {
  if (field.size() != 1 || field[0] < '0' || field[0] > '0' + static_cast<int>(kLastPageIndex)) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(field[0] - '0');
}

// Also reads the CUSTOM period. The range check after each digit keeps the 64-bit sum from
// overflowing however many digits follow: "4294967295" passes, "4294967296" fails on its last
// digit. A lone "+" counts as empty.
std::optional<std::uint32_t> parse_mask(std::string_view field) {
  if (!field.empty() && field[0] == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Unlike parse_ecu this takes upper case only: "7E1" gives 7*256 + 14*16 + 1 = 2017, while "7e1"
// is refused.
std::optional<std::uint16_t> parse_request_header(std::string_view field) {
  if (field.size() != 3 || !std::all_of(field.begin(), field.end(), upper_hex)) return std::nullopt;
  const int value =
      hex_digit_value(field[0]) * 256 + hex_digit_value(field[1]) * 16 + hex_digit_value(field[2]);
  if (value < 0x7E0 || value > 0x7E7) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Mode 01 with one PID, service 21 with one identifier byte, service 22 with two.
bool custom_request_allowed(std::string_view request) {
  if (request.size() < 4 || request.size() > 6 || request.size() % 2 != 0 ||
      !std::all_of(request.begin(), request.end(), upper_hex))
    return false;
  const std::string_view service = request.substr(0, 2);
  // "22F190" passes with its two identifier bytes and "010C" with its one; "22F1" and "010C0D"
  // have the wrong length for their service.
  if (service == "22") return request.size() == 6;
  return (service == "01" || service == "21") && request.size() == 4;
}

std::optional<InterfaceCommand> parse_custom(const std::vector<std::string_view>& fields) {
  if (fields.size() == 2 && fields[1] == "CLEAR") return InterfaceCommand{"CUSTOM CLEAR"};
  // Both remaining forms have four fields, so the second one tells them apart. "TEST" cannot be a
  // header, which has three characters.
  const bool test = fields.size() == 4 && fields[1] == "TEST";
  if (!test && fields.size() != 4) return std::nullopt;
  const auto header = parse_request_header(fields[test ? 2 : 1]);
  const std::string_view request = fields[test ? 3 : 2];
  if (!header || !custom_request_allowed(request)) return std::nullopt;
  InterfaceCommand command{test ? "CUSTOM TEST" : "CUSTOM"};
  command.raw = std::string(request);
  command.header = *header;
  if (!test) {
    const auto period = parse_mask(fields[3]);
    // Zero is refused because period_ms 0 marks a request asked once; the longest period is
    // 3600000 ms, one hour.
    if (!period || *period == 0 || *period > 3600000) return std::nullopt;
    command.period_ms = *period;
  }
  return command;
}

}  // namespace

// AT commands must match an entry in full. "ATSP0" matches none and then fails the hex test at its
// "T", so a command missing from the list is refused.
bool raw_request_allowed(std::string_view request) {
  for (const std::string_view at : kReadingAtCommands) {
    if (request == at) return true;
  }
  return !request.empty() && request.size() <= kLongestRawHex && request.size() % 2 == 0 &&
         std::all_of(request.begin(), request.end(), upper_hex);
}

std::optional<InterfaceCommand> parse_command(std::string_view text) {
  if (text.size() > kLongestCommand) return std::nullopt;
  for (const std::string_view word : kFixedWords) {
    if (text == word) return InterfaceCommand{std::string(word)};
  }
  if (text.starts_with(kRawPrefix)) {
    // The rest is taken as it stands, without trimming: "RAW 010C " fails because the trailing
    // space is no hex digit.
    const std::string_view request = text.substr(kRawPrefix.size());
    if (!raw_request_allowed(request)) return std::nullopt;
    InterfaceCommand raw{"RAW"};
    raw.raw = std::string(request);
    return raw;
  }
  const std::vector<std::string_view> fields = split_on_spaces(text);
  if (fields[0] == "CUSTOM") return parse_custom(fields);
  if (fields.size() != 4 || fields[0] != "MASK") return std::nullopt;
  const auto ecu = parse_ecu(fields[1]);
  const auto page_index = parse_page_index(fields[2]);
  const auto mask = parse_mask(fields[3]);
  if (!ecu || !page_index || !mask) return std::nullopt;
  // Filled by position, so this depends on the order word, ecu, page_index, mask in
  // InterfaceCommand.
  return InterfaceCommand{"MASK", *ecu, *page_index, *mask};
}

}  // namespace zelk::obd
