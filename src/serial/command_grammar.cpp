/*
 * Decides whether a text is a command the interface accepts and turns it into an InterfaceCommand,
 * or into nothing. parse_command tries the forms in order: fixed words by exact comparison, then
 * the raw prefix, and last the four-field MASK form, whose arguments each have their own parser.
 * The parsers keep no state and answer with an empty optional, so one bad field rejects the whole
 * text.
 */
#include "serial/command_grammar.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "base/ecu_id.hpp"
#include "base/hex.hpp"

namespace zelk::serial {
namespace {

constexpr std::array<std::string_view, 8> kFixedWords = {
    "PING", "POLL", "START", "PAUSE", "CLEAR", "RECORD",
    // Diagnostic services, answered by adapters that reach them (the interface's firmware does
    // not).
    "DIAG READ", "DIAG CLEAR"};
constexpr unsigned kLastPageIndex = 7;
constexpr std::string_view kRawPrefix = "RAW ";
// One CAN single frame: a service and six bytes.
constexpr std::size_t kLongestRawHex = 14;
// The AT commands that change nothing: voltage, identity, protocol, CAN status, ignition input,
// K-line key words, the programmable parameters' summary.
constexpr std::array<std::string_view, 10> kReadingAtCommands = {
    "ATRV", "ATI", "AT@1", "AT@2", "ATDP", "ATDPN", "ATCS", "ATIGN", "ATKW", "ATPPS"};

// Two spaces in a row, or one at either end, yield an empty field instead of being skipped. That
// is how "MASK  7E8 0 1" comes out as five fields and fails the count in parse_command. The fields
// are views into `text` and must not outlive it.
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

std::optional<std::uint16_t> parse_ecu(std::string_view field) {
  if (field.size() != 3) return std::nullopt;
  unsigned value = 0;
  for (const char c : field) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    // "7e8" goes 7, 126, 2024. Three digits reach 4095 at most, so the narrowing below loses
    // nothing.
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

std::optional<std::uint32_t> parse_mask(std::string_view field) {
  if (!field.empty() && field[0] == '+') field.remove_prefix(1);
  // Catches a lone "+" as well as an empty field; a second sign fails the digit test.
  if (field.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so `value` is at most 32 bits wide before the next multiplication
    // and the 64-bit sum cannot wrap, however many digits follow. "4294967295" passes,
    // "4294967296" does not.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool raw_request_allowed(std::string_view request) {
  for (const std::string_view at : kReadingAtCommands) {
    if (request == at) return true;
  }
  // An AT command outside the table cannot slip through here, as T is no hex digit. "010C" passes,
  // while "10C" is odd and "010c" is lower case.
  return !request.empty() && request.size() <= kLongestRawHex && request.size() % 2 == 0 &&
         std::all_of(request.begin(), request.end(), upper_hex);
}

std::optional<InterfaceCommand> parse_command(std::string_view text) {
  if (text.size() > kLongestCommand) return std::nullopt;
  // Must come before the split: "DIAG READ" holds a space and would fall apart into two fields.
  for (const std::string_view word : kFixedWords) {
    if (text == word) return InterfaceCommand{std::string(word)};
  }
  if (text.starts_with(kRawPrefix)) {
    const std::string_view request = text.substr(kRawPrefix.size());
    if (!raw_request_allowed(request)) return std::nullopt;
    InterfaceCommand raw{"RAW"};
    raw.raw = std::string(request);
    return raw;
  }
  const std::vector<std::string_view> fields = split_on_spaces(text);
  if (fields.size() != 4 || fields[0] != "MASK") return std::nullopt;
  const auto ecu = parse_ecu(fields[1]);
  const auto page_index = parse_page_index(fields[2]);
  const auto mask = parse_mask(fields[3]);
  if (!ecu || !page_index || !mask) return std::nullopt;
  // Filled by position, so this relies on the member order of InterfaceCommand.
  return InterfaceCommand{"MASK", *ecu, *page_index, *mask};
}

}  // namespace zelk::serial
