// Whatever the grammar accepts is at most 31 bytes, is written the way its fields say, and its
// canonical spelling parses back to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "serial/command_grammar.hpp"

namespace {

using zelk::serial::InterfaceCommand;
using zelk::serial::kLongestCommand;
using zelk::serial::parse_command;

// A command other than MASK is its own text, since the target requires the input to equal word
// exactly. For MASK the fields are printed again: ecu as three upper-case hex digits, page_index
// and mask in decimal, with single spaces.
std::string canonical(const InterfaceCommand& command) {
  if (command.word != "MASK") return command.word;
  char text[40];
  std::snprintf(text, sizeof text, "MASK %03X %u %u", static_cast<unsigned>(command.ecu),
                static_cast<unsigned>(command.page_index), static_cast<unsigned>(command.mask));
  return text;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto command = parse_command(text);
  // Refused input ends the run quietly; the checks below bind accepted text.
  if (!command) return 0;

  check(text.size() <= kLongestCommand);
  if (command->word == "MASK") {
    check(text.substr(0, 5) == "MASK ");
    check(command->ecu >= 0x7E8 && command->ecu <= 0x7EF);
    check(command->page_index <= 7);
    std::size_t spaces = 0;
    for (const char c : text) spaces += c == ' ' ? 1 : 0;
    check(spaces == 3);
  } else {
    check(text == command->word);
  }
  const std::string again = canonical(*command);
  // The longest spelling is MASK 7EF 7 4294967295: 4 + 3 + 1 + 10 characters and three spaces make
  // 21.
  check(again.size() <= 21);
  check(parse_command(again) == command);
  return 0;
}
