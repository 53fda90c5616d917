/*
 * Writes CSV rows, quoting fields where needed and keeping text that a spreadsheet would run as a
 * formula from being run.
 */
#include "main/csv_row.hpp"

namespace zelk {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number as JSON writes it: -12, 0.5, 1e21.
bool is_plain_number(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i > from;
  };
  if (i < text.size() && text[i] == '-') ++i;
  if (!digits()) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  // The whole field must be used up: "-12" passes, while "-1+2" stops at the '+' and fails.
  return i == text.size();
}

bool runs_as_formula(std::string_view field) {
  if (field.empty()) return false;
  switch (field.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      // Negative numbers stay numbers, but "+5" counts as a formula because the number grammar
      // takes no leading plus.
      return !is_plain_number(field);
    default:
      return false;
  }
}

}  // namespace

void append_csv_field(std::string& out, std::string_view field) {
  const bool formula = runs_as_formula(field);
  if (!formula && field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(field);
    return;
  }
  out.push_back('"');
  // The apostrophe goes inside the quotes, so -1+2 is written as "'-1+2".
  if (formula) out.push_back('\'');
  for (const char c : field) {
    // A quote inside the field is doubled: a"b becomes "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void append_csv_row(std::string& out, std::span<const std::string_view> fields) {
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) out.push_back(',');
    first = false;
    append_csv_field(out, field);
  }
  // An empty row still writes its line end.
  out.append("\r\n");
}

void append_csv_row(std::string& out, std::initializer_list<std::string_view> fields) {
  append_csv_row(out, std::span<const std::string_view>(fields.begin(), fields.size()));
}

}  // namespace zelk
