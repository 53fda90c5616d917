/*
 * Looks the export kind up in a small fixed table and returns a copy of the title beside it.
 */
#include "main/exports/export_dialog_title.hpp"

#include <array>
#include <utility>

namespace zelk {

std::string export_dialog_title(std::string_view kind) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTitles = {{
      {"recording", "Export recording as CSV"},
      {"trends", "Export trends as CSV"},
      {"chart", "Export chart as PNG"},
      {"custom-readings", "Export custom readings as JSON"},
      {"console", "Save console lines as text"},
  }};
  for (const auto& [known, title] : kTitles) {
    // The match is exact, case included: "trends" finds its title, "Trends" falls through to the
    // default.
    if (known == kind) return std::string(title);
  }
  return "Save export";
}

}  // namespace zelk
