// Whatever the grammar accepts is at most 31 bytes, is written the way its fields say, and its
// canonical spelling parses back to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "obd/command_grammar.hpp"

namespace {

using zelk::obd::InterfaceCommand;
using zelk::obd::kLongestCommand;
using zelk::obd::parse_command;
using zelk::obd::raw_request_allowed;

// Rebuilds a command from its fields alone, so a field the parser filled wrongly shows up when the
// result is parsed again. The buffer of 40 holds the longest form checked below: CUSTOM with three
// header digits, six raw characters and a period of 3600000 takes 25 characters.
std::string canonical(const InterfaceCommand& command) {
  char text[40];
  if (command.word == "MASK") {
    std::snprintf(text, sizeof text, "MASK %03X %u %u", static_cast<unsigned>(command.ecu),
                  static_cast<unsigned>(command.page_index), static_cast<unsigned>(command.mask));
  } else if (command.word == "RAW") {
    return "RAW " + command.raw;
  } else if (command.word == "CUSTOM") {
    std::snprintf(text, sizeof text, "CUSTOM %03X %s %u", static_cast<unsigned>(command.header),
                  command.raw.c_str(), static_cast<unsigned>(command.period_ms));
  } else if (command.word == "CUSTOM TEST") {
    std::snprintf(text, sizeof text, "CUSTOM TEST %03X %s", static_cast<unsigned>(command.header),
                  command.raw.c_str());
  } else {
    return command.word;
  }
  return text;
}

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG and the fuzzer
// sees a crash.
void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto command = parse_command(text);
  if (!command) return 0;

  check(text.size() <= kLongestCommand);
  if (command->word == "MASK") {
    check(text.substr(0, 5) == "MASK ");
    check(command->ecu >= 0x7E8 && command->ecu <= 0x7EF);
    check(command->page_index <= 7);
    std::size_t spaces = 0;
    for (const char c : text) spaces += c == ' ' ? 1 : 0;
    // Three spaces for four words leave no room for doubled or trailing ones.
    check(spaces == 3);
  } else if (command->word == "RAW") {
    check(text == "RAW " + command->raw);
    check(raw_request_allowed(command->raw));
  } else if (command->word == "CUSTOM" || command->word == "CUSTOM TEST") {
    check(text.starts_with(command->word + " "));
    check(command->header >= 0x7E0 && command->header <= 0x7E7);
    check(command->raw.size() >= 4 && command->raw.size() <= 6);
    // The prefix "CUSTOM " also fits a CUSTOM TEST line, so the period tells them apart: positive
    // for CUSTOM, zero for the test.
    check((command->word == "CUSTOM") == (command->period_ms > 0));
    check(command->period_ms <= 3600000);
  } else {
    check(text == command->word);
  }
  const std::string again = canonical(*command);
  // The longest MASK is "MASK 7EF 7 4294967295", which is 21 characters.
  check(command->word == "MASK" ? again.size() <= 21 : again.size() <= kLongestCommand);
  // Both sides are optionals, so a refused spelling fails here as well as a differing field.
  check(parse_command(again) == command);
  return 0;
}
