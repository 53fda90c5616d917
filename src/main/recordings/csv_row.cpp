/*
 * Builds CSV text by appending to a caller's string. A CsvField carries whether it is a number,
 * and append_csv_field uses that to decide whether a leading sign needs guarding; append_csv_row
 * adds the commas and the line end.
 */
#include "main/recordings/csv_row.hpp"

#include "main/json/json_scan.hpp"

namespace zelk {
namespace {

// A number as JSON writes it: -12, 0.5, 1e21.
bool is_plain_number(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  // The number must fill the text: "12 V" starts with one, but p stops short of the end.
  return json_scan::number(p, end) && p == end;
}

bool reads_as_formula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

}  // namespace

CsvField CsvField::value(std::string_view text) {
  return is_plain_number(text) ? number(text) : CsvField(text);
}

void append_csv_field(std::string& out, const CsvField& field) {
  const std::string_view text = field.text();
  // The text =A1 comes out as "'=A1", while -12 made through CsvField::value stays bare.
  const bool guarded = !field.is_number() && reads_as_formula(text);
  if (!guarded && text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out.push_back('"');
  if (guarded) out.push_back('\'');
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void append_csv_row(std::string& out, std::span<const CsvField> fields) {
  bool first = true;
  for (const CsvField& field : fields) {
    if (!first) out.push_back(',');
    first = false;
    append_csv_field(out, field);
  }
  out.append("\r\n");
}

void append_csv_row(std::string& out, std::initializer_list<CsvField> fields) {
  append_csv_row(out, std::span<const CsvField>(fields.begin(), fields.size()));
}

}  // namespace zelk
