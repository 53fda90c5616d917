/*
 * Builds the help and version texts as plain strings; printing them and choosing an exit status is
 * left to the caller.
 */
#include "main/cli/usage.hpp"

#include <chrono>

#include "main/cli/probe.hpp"

namespace zelk {

std::string usage_text() {
  // The seconds come from kProbeDuration, so the help text follows when that constant changes.
  // duration_cast drops any fraction: 2500 ms would read as 2 s.
  const auto probe_seconds =
      std::chrono::duration_cast<std::chrono::seconds>(kProbeDuration).count();
  // Adjacent literals join at compile time, so the first + already has a std::string on its right
  // and the rest is ordinary string concatenation. A + between two bare literals would not
  // compile.
  return "Usage: zelkobd [--simulate[=OPTIONS]] [--automation]\n"
         "  or:  zelkobd --probe PORT\n"
         "Live diagnostic dashboard for a USB OBD-II interface: opens the window, which\n"
         "connects to the interface's serial port.\n"
         "\n"
         "      --simulate[=OPTIONS]  also list a simulated vehicle; OPTIONS as for\n"
         "                              zelkobd-sim (see zelkobd-sim --help)\n"
         "      --automation          allow WebDriver to drive the window\n"
         "      --probe PORT          as the first two arguments only: no window; start a\n"
         "                              scan on PORT, print every JSON line for " +
         std::to_string(probe_seconds) +
         " s and\n"
         "                              report how many decoded values arrived\n"
         "      --help                display this help and exit\n"
         "      --version             output version information and exit\n"
         "\n"
         "Other arguments are ignored.\n"
         "\n"
         "Exit status: 0 when the window was closed or the probe received decoded values,\n"
         "1 when the probe failed, 101 when the window could not be started.\n";
}

std::string version_text(std::string_view version) {
  return "zelkobd (ZelkOBD) " + std::string(version) + "\n";
}

}  // namespace zelk
