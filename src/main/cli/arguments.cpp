/*
 * Reads the command line in three independent passes that skip words they don't know instead of
 * reporting them.
 */
#include "main/cli/arguments.hpp"

namespace zelk {

LaunchMode parse_launch_mode(const std::vector<std::string>& args) {
  // Position matters: a "--probe" without a path, or after another word, leaves the default mode.
  if (args.size() >= 2 && args[0] == "--probe") return LaunchMode{true, args[1]};
  return LaunchMode{};
}

std::optional<InfoRequest> parse_info_request(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help") return InfoRequest::help;
    if (arg == "--version") return InfoRequest::version;
  }
  return std::nullopt;
}

DesktopOptions parse_desktop_options(const std::vector<std::string>& args) {
  DesktopOptions options;
  const std::string simulate_prefix = "--simulate=";
  for (const std::string& arg : args) {
    if (arg == "--automation") {
      options.automation = true;
    } else if (arg == "--simulate") {
      // An empty string still counts as given, unlike nullopt; if the switch is repeated, the last
      // one wins.
      options.simulate = std::string();
    } else if (arg.rfind(simulate_prefix, 0) == 0) {
      options.simulate = arg.substr(simulate_prefix.size());
    }
  }
  return options;
}

}  // namespace zelk
