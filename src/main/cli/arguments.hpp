#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelk {

// What the command line asks for. Only "--probe <path>" as the first two arguments selects
// the probe; everything else starts the desktop application.
struct LaunchMode {
  bool probe = false;
  std::string probe_path;
};

LaunchMode parse_launch_mode(const std::vector<std::string>& args_after_program);

// "--help" or "--version" outside the probe: print and exit. The first of them given wins.
enum class InfoRequest { help, version };

std::optional<InfoRequest> parse_info_request(const std::vector<std::string>& args_after_program);

// Developer and test switches of the desktop application. Unknown words are ignored.
struct DesktopOptions {
  bool automation = false;              // "--automation": allow WebDriver to drive the window
  std::optional<std::string> simulate;  // "--simulate" or "--simulate=OPTIONS"
};

DesktopOptions parse_desktop_options(const std::vector<std::string>& args_after_program);

}  // namespace zelk
