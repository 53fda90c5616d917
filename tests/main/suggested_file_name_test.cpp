/*
 * Checks how a suggested file name, which may hold folders, control characters or invalid UTF-8,
 * is reduced to a plain name with an export extension. Each row stands alone and pairs a
 * suggestion with the name offered for it.
 */
#include "main/recordings/suggested_file_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

TEST(PlainFileName, LeavesOnlyAPlainNameWithAnExportExtension) {
  struct Case {
    std::string suggested;
    std::string offered;
  };
  // The part before the extension is limited to 200 bytes and cut between characters: 199 letters
  // and a two-byte character make 201, so that character goes and 199 bytes remain. A foreign
  // extension stays and gets .txt behind it.
  const std::vector<Case> cases = {
      {"zelk-obd-trends-2027-01-05.csv", "zelk-obd-trends-2027-01-05.csv"},
      {"zelk-obd-console-1.txt", "zelk-obd-console-1.txt"},
      {"chart.PNG", "chart.PNG"},
      {"Estate-custom-readings.json", "Estate-custom-readings.json"},
      {"Sunday drive, A40 \xC3\xA9t\xC3\xA9.csv", "Sunday drive, A40 \xC3\xA9t\xC3\xA9.csv"},
      {"../.config/autostart/zelk-evil.desktop", "zelk-evil.desktop.txt"},
      {"../.bashrc", "bashrc.txt"},
      {"/etc/passwd", "passwd.txt"},
      {"..\\..\\x.csv", "x.csv"},
      {"...hidden.csv", "hidden.csv"},
      {" .profile", "profile.txt"},
      {"run.sh", "run.sh.txt"},
      {"a\nb\t.csv", "ab.csv"},
      {"name. . ", "name.txt"},
      {"\xff.csv", "\xEF\xBF\xBD.csv"},
      {"", std::string(kFallbackFileName)},
      {"../", std::string(kFallbackFileName)},
      {"..", std::string(kFallbackFileName)},
      {std::string(300, 'n') + ".csv", std::string(200, 'n') + ".csv"},
      {std::string(199, 'n') + "\xC3\xA9.csv", std::string(199, 'n') + ".csv"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_file_name(c.suggested), c.offered) << c.suggested;
}

}  // namespace
}  // namespace zelk
