#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zelk {

// One field of a CSV row: a text (from the device, a file or the user), or a number the
// program wrote itself.
class CsvField {
 public:
  CsvField() = default;
  CsvField(std::string_view text) : text_(text) {}    // NOLINT(google-explicit-constructor)
  CsvField(const std::string& text) : text_(text) {}  // NOLINT(google-explicit-constructor)
  CsvField(const char* text) : text_(text) {}         // NOLINT(google-explicit-constructor)

  static CsvField number(std::string_view text) {
    CsvField field(text);
    field.number_ = true;
    return field;
  }

  // A recorded value: a number when it is one as JSON writes numbers (-12, 0.5, 1e21), else a
  // text such as a raw reply's hex.
  static CsvField value(std::string_view text);

  std::string_view text() const { return text_; }
  bool is_number() const { return number_; }

 private:
  std::string_view text_;
  bool number_ = false;
};

// Appends one field as RFC 4180 has it: in double quotes, with each quote doubled, when it holds
// a comma, a quote, a carriage return or a line feed; as it is otherwise. A text that starts
// with "=", "+", "-", "@", a tab or a carriage return, which a spreadsheet would take for a
// formula, is written quoted behind an apostrophe so that it stays text; a number never is.
void append_csv_field(std::string& out, const CsvField& field);

// Appends the fields separated by commas and ended by CR LF.
void append_csv_row(std::string& out, std::span<const CsvField> fields);
void append_csv_row(std::string& out, std::initializer_list<CsvField> fields);

}  // namespace zelk
