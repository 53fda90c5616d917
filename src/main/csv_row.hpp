#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zelk {

// Appends one field as RFC 4180 has it: in double quotes, with each quote doubled, when it holds
// a comma, a quote, a carriage return or a line feed; as it is otherwise. Text a spreadsheet
// would run as a formula (starting with = + - @, a tab or a carriage return, and not a plain
// number) gets a leading apostrophe inside quotes, so it stays text; numbers stay numbers.
void append_csv_field(std::string& out, std::string_view field);

// Appends the fields separated by commas and ended by CR LF.
void append_csv_row(std::string& out, std::span<const std::string_view> fields);
void append_csv_row(std::string& out, std::initializer_list<std::string_view> fields);

}  // namespace zelk
