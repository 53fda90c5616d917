// The interface simulator as a command: serves a simulated car's OBD-II interface on a
// pseudo-terminal (or a loopback TCP port with --tcp), prints the port path or address (again
// after each replug) and runs until interrupted or terminated.
#include <csignal>
#include <iostream>
#include <string>

#include "sim/sim_options.hpp"
#include "sim/simulator.hpp"

namespace {

void print_usage(std::ostream& out) {
  out << "Usage: zelkobd-sim [OPTIONS]\n"
         "Serves a simulated OBD-II interface on a pseudo-terminal and prints its path,\n"
         "and the new path each time a replugged port comes back.\n"
         "With --tcp PORT it listens on 127.0.0.1:PORT instead, as a Wi-Fi adapter does\n"
         "(zelkobd-sim elm327 --tcp 35000), and prints tcp://127.0.0.1:PORT.\n\n"
      << zelk::sim::sim_options_help()
      << "\n  -h, --help       display this help and exit\n"
         "      --version    output version information and exit\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      print_usage(std::cout);
      return 0;
    }
    if (arg == "--version") {
      std::cout << "zelkobd-sim (ZelkOBD) " ZELK_VERSION "\n";
      return 0;
    }
    // "--tcp PORT" as the usual form of "tcp=PORT".
    if (arg == "--tcp" && i + 1 < argc) arg = std::string("tcp=") + argv[++i];
    if (arg.rfind("--", 0) == 0) arg.erase(0, 2);
    options += arg;
    options += ',';
  }

  // Block the stop signals before the simulator's thread starts, so only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto simulator = zelk::sim::Simulator::start(options);
  if (!simulator.ok()) {
    std::cerr << "zelkobd-sim: " << simulator.error()
              << "\nRun zelkobd-sim --help for the options.\n";
    return 2;
  }
  const auto& sim = *simulator.value();
  std::string printed = sim.slave_path();
  std::cout << printed << std::endl;

  // A replugged port comes back under a new path: print each one as it appears.
  const timespec look_again{0, 200'000'000};
  while (sigtimedwait(&stop_signals, nullptr, &look_again) < 0) {
    const auto path = sim.plugged_path();
    if (path && *path != printed) {
      printed = *path;
      std::cout << printed << std::endl;
    }
  }
  return 0;
}
