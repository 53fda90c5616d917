/*
 * Checks how launch arguments select the probe, an information request or the desktop options. The
 * three parsers are called separately on the same kind of argument list and share no state.
 * Position matters for the probe, whereas help and version are found anywhere.
 */
#include "main/cli/arguments.hpp"

#include <gtest/gtest.h>

namespace zelk {
namespace {

// An empty path still selects the probe, so callers must test the flag and not the path. Further
// arguments are ignored.
TEST(LaunchMode, OnlyProbeWithAPathFirstSelectsTheProbe) {
  struct Case {
    std::vector<std::string> args;
    bool probe;
    std::string path;
  };
  const Case cases[] = {
      {{}, false, ""},
      {{"--probe"}, false, ""},
      {{"--probe", "/dev/ttyUSB0"}, true, "/dev/ttyUSB0"},
      {{"--probe", "/dev/ttyUSB0", "extra"}, true, "/dev/ttyUSB0"},
      {{"word", "--probe", "/dev/ttyUSB0"}, false, ""},
      {{"--PROBE", "/dev/ttyUSB0"}, false, ""},
      {{"--probe=/dev/ttyUSB0"}, false, ""},
      {{"--probe", ""}, true, ""},
  };
  for (const Case& c : cases) {
    const LaunchMode mode = parse_launch_mode(c.args);
    EXPECT_EQ(mode.probe, c.probe) << ::testing::PrintToString(c.args);
    EXPECT_EQ(mode.probe_path, c.path) << ::testing::PrintToString(c.args);
  }
}

// Matching is exact and case-sensitive, so "-h", "--HELP" and "--versions" ask for nothing.
TEST(InfoRequest, HelpOrVersionAnywhereTheFirstGivenWins) {
  struct Case {
    std::vector<std::string> args;
    std::optional<InfoRequest> request;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"--help"}, InfoRequest::help},
      {{"--version"}, InfoRequest::version},
      {{"--simulate", "--help"}, InfoRequest::help},
      {{"--version", "--help"}, InfoRequest::version},
      {{"--help", "--version"}, InfoRequest::help},
      {{"-h"}, std::nullopt},
      {{"--HELP"}, std::nullopt},
      {{"--help=all"}, std::nullopt},
      {{"--versions"}, std::nullopt},
      {{"help", "version"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_info_request(c.args), c.request) << ::testing::PrintToString(c.args);
  }
}

// The simulate option keeps three cases apart: absent is no value, a bare switch is an empty
// string, and otherwise it is the text after the first equals sign, with later ones kept as in
// "seed=7,unplug=5".
TEST(DesktopOptions, ReadsAutomationAndSimulatorSwitches) {
  EXPECT_FALSE(parse_desktop_options({}).automation);
  EXPECT_FALSE(parse_desktop_options({}).simulate.has_value());
  const DesktopOptions both = parse_desktop_options({"--automation", "--simulate=seed=7,unplug=5"});
  EXPECT_TRUE(both.automation);
  EXPECT_EQ(both.simulate, "seed=7,unplug=5");
  EXPECT_EQ(parse_desktop_options({"--simulate"}).simulate, "");
}

}  // namespace
}  // namespace zelk
