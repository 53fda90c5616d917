/*
 * Checks where SystemDocumentsFolder finds the user's documents, given an environment lookup and
 * an optional user-dirs.dirs file. Each table row builds both inside a temporary folder and
 * compares the resulting path or error text. Further tests put a named pipe where the file should
 * be, and check the fixed folder that other tests use.
 */
#include "main/files/documents_folder.hpp"

#include <gtest/gtest.h>

#include <map>

#include "main/file_test_support.hpp"
#include "support/fixed_documents_folder.hpp"

namespace zelk {
namespace {

using file_testing::TempDir;
using file_testing::write_file;
using testing::FixedDocumentsFolder;

// "{t}" in any text below stands for the test's temporary folder.
struct LocateCase {
  const char* name;
  std::map<std::string, std::string> environment;
  const char* user_dirs_at;  // where the user-dirs file goes, relative to {t}; "" for none
  const char* user_dirs;
  const char* expected;  // a path, or the error text
};

std::string expand(std::string text, const std::string& tmp) {
  // Searches from the start after each replacement, so tmp must not contain "{t}" itself or the
  // loop would never end.
  for (std::size_t at; (at = text.find("{t}")) != std::string::npos;) text.replace(at, 3, tmp);
  return text;
}

class SystemDocumentsLocate : public ::testing::TestWithParam<LocateCase> {};

TEST_P(SystemDocumentsLocate, FollowsTheDesktopRule) {
  const LocateCase& c = GetParam();
  TempDir tmp;
  const std::string t = tmp.path().string();
  // An empty user_dirs_at means that no file is written, and user_dirs is then ignored.
  if (*c.user_dirs_at) write_file(tmp.path() / c.user_dirs_at, expand(c.user_dirs, t));
  std::map<std::string, std::string> environment;
  for (const auto& [key, value] : c.environment) environment[key] = expand(value, t);

  // The lookup reads the local map by reference and keeps "not set" (nullopt) apart from "set but
  // empty".
  const SystemDocumentsFolder documents([&environment](const char* name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
  });
  const auto located = documents.locate();
  // Path and error share one string, so a row can expect either.
  const std::string got = located.ok() ? located.value().string() : located.error();
  EXPECT_EQ(got, expand(c.expected, t));
}

// The rows follow the order of choice. An absolute XDG_DOCUMENTS_DIR variable wins, even without a
// home. Next comes the user-dirs file, under XDG_CONFIG_HOME if that is absolute and otherwise
// under $HOME/.config, where the last assignment counts. The fallback is $HOME/Documents. Relative
// values are skipped, and $HOMEX/Docs does not count as starting with $HOME. An empty HOME is
// treated like a missing one, which leaves "unknown path" when nothing else gives an absolute
// folder.
const LocateCase kCases[] = {
    {"documents_variable_first",
     {{"XDG_DOCUMENTS_DIR", "/srv/docs"}, {"HOME", "{t}/h"}},
     "h/.config/user-dirs.dirs",
     R"(XDG_DOCUMENTS_DIR="$HOME/Other")",
     "/srv/docs"},
    {"documents_variable_without_home", {{"XDG_DOCUMENTS_DIR", "/srv/docs"}}, "", "", "/srv/docs"},
    {"relative_documents_variable_ignored",
     {{"XDG_DOCUMENTS_DIR", "docs"}, {"HOME", "{t}/h"}},
     "",
     "",
     "{t}/h/Documents"},
    {"user_dirs_in_home_config",
     {{"HOME", "{t}/h"}},
     "h/.config/user-dirs.dirs",
     "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
     "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
     "{t}/h/Dokumente"},
    {"user_dirs_in_config_home",
     {{"HOME", "{t}/h"}, {"XDG_CONFIG_HOME", "{t}/c"}},
     "c/user-dirs.dirs",
     "XDG_DOCUMENTS_DIR=\"/data/papers\"\n",
     "/data/papers"},
    {"relative_config_home_ignored",
     {{"HOME", "{t}/h"}, {"XDG_CONFIG_HOME", "c"}},
     "h/.config/user-dirs.dirs",
     "XDG_DOCUMENTS_DIR=\"$HOME/D\"\n",
     "{t}/h/D"},
    {"later_assignment_wins_and_escapes",
     {{"HOME", "{t}/h"}},
     "h/.config/user-dirs.dirs",
     "XDG_DOCUMENTS_DIR=\"$HOME/First\"\r\n  XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"  \n",
     "{t}/h/My \"Docs\""},
    {"home_itself",
     {{"HOME", "{t}/h"}},
     "h/.config/user-dirs.dirs",
     "XDG_DOCUMENTS_DIR=\"$HOME\"\n",
     "{t}/h"},
    {"relative_value_ignored",
     {{"HOME", "{t}/h"}},
     "h/.config/user-dirs.dirs",
     "XDG_DOCUMENTS_DIR=\"Docs\"\nXDG_DOCUMENTS_DIR=\"$HOMEX/Docs\"\n",
     "{t}/h/Documents"},
    {"commented_out_ignored",
     {{"HOME", "{t}/h"}},
     "h/.config/user-dirs.dirs",
     "# XDG_DOCUMENTS_DIR=\"/elsewhere\"\n",
     "{t}/h/Documents"},
    {"no_user_dirs_file", {{"HOME", "{t}/h"}}, "", "", "{t}/h/Documents"},
    {"config_home_without_home_absolute_value",
     {{"XDG_CONFIG_HOME", "{t}/c"}},
     "c/user-dirs.dirs",
     "XDG_DOCUMENTS_DIR=\"/data/papers\"\n",
     "/data/papers"},
    {"home_relative_value_without_home",
     {{"XDG_CONFIG_HOME", "{t}/c"}},
     "c/user-dirs.dirs",
     "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n",
     "unknown path"},
    {"no_home", {}, "", "", "unknown path"},
    {"empty_home", {{"HOME", ""}}, "", "", "unknown path"},
};
INSTANTIATE_TEST_SUITE_P(Cases, SystemDocumentsLocate, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A pipe in the user-dirs file's place once held every command that needed the folder.
TEST(SystemDocumentsFolder, APipeForTheUserDirsFileIsNotWaitedOn) {
  TempDir tmp;
  const std::string home = (tmp.path() / "h").string();
  const auto pipe = tmp.path() / "h" / ".config" / "user-dirs.dirs";
  // Nothing ever opens the other end of this pipe, so a plain blocking open for reading would wait
  // forever.
  file_testing::plant_fifo(pipe);
  const SystemDocumentsFolder documents([&home](const char* name) {
    return std::string_view(name) == "HOME" ? std::optional<std::string>(home) : std::nullopt;
  });
  std::string got;
  // The body runs on another thread but writes to got by reference. That works because the helper
  // waits for the body to finish before it returns.
  ASSERT_TRUE(file_testing::finishes_past_fifo(pipe, [&] {
    const auto located = documents.locate();
    got = located.ok() ? located.value().string() : located.error();
  }));
  // The pipe counts as having no user-dirs file, so the default under the home folder is used.
  EXPECT_EQ(got, home + "/Documents");
}

TEST(FixedDocumentsFolder, NoneIsAnUnknownPath) {
  EXPECT_EQ(FixedDocumentsFolder(std::nullopt).locate().error(), "unknown path");
  EXPECT_EQ(FixedDocumentsFolder("/x/y").locate().value(), "/x/y");
}

}  // namespace
}  // namespace zelk
