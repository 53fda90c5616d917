/*
 * Checks the title that export_dialog_title gives for each kind of export. Kinds match exactly,
 * including case, so "Recording" and an empty kind both get the general title "Save export".
 */
#include "main/exports/export_dialog_title.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

TEST(ExportDialogTitle, NamesWhatIsExported) {
  struct Case {
    std::string kind;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"recording", "Export recording as CSV"},
      {"trends", "Export trends as CSV"},
      {"chart", "Export chart as PNG"},
      {"custom-readings", "Export custom readings as JSON"},
      {"console", "Save console lines as text"},
      {"Recording", "Save export"},
      {"", "Save export"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_dialog_title(c.kind), c.title) << c.kind;
}

}  // namespace
}  // namespace zelk
