// Decoded readings per second from the simulated ELM327 (38400 baud behind the adapter, 30 ms
// per request, the program's request plan of up to six PIDs a request) over each transport: the
// pseudo-terminal a USB adapter is, and the loopback TCP socket a Wi-Fi adapter is; and the
// backend's CPU while polling. The simulator runs as its own process (build/zelkobd-sim beside
// this program), so the CPU figure is the link's and the adapter layer's alone. Rounds alternate
// the transports, so a busy machine weighs on both alike.
//
//   build/bench/transport_bench [seconds] [rounds]      (default 20 s a run, 2 rounds)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "simulated_adapter.hpp"

namespace {

// Discovery reads the supported pages first; readings are counted after this.
constexpr std::chrono::seconds kWarmUp{3};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
  const std::string program = bench::simulator_beside(argv[0]);

  std::vector<double> pty_rate, tcp_rate, pty_cpu, tcp_cpu;
  for (int round = 0; round < rounds; ++round) {
    const bench::PollingRun pty = bench::measure_polling(program, "elm327", seconds, kWarmUp);
    const bench::PollingRun tcp = bench::measure_polling(program, "elm327,tcp=0", seconds, kWarmUp);
    pty_rate.push_back(pty.readings_per_second);
    tcp_rate.push_back(tcp.readings_per_second);
    pty_cpu.push_back(pty.cpu_percent);
    tcp_cpu.push_back(tcp.cpu_percent);
  }
  std::printf(
      "ELM327 at 38400 baud, 30 ms per request, the request plan; %.0f s a run, medians of %d\n",
      seconds, rounds);
  std::printf("  pseudo-terminal (USB): %7.1f readings/s, backend CPU %.2f %% of a core\n",
              median(pty_rate), median(pty_cpu));
  std::printf("  TCP socket (Wi-Fi):    %7.1f readings/s, backend CPU %.2f %% of a core\n",
              median(tcp_rate), median(tcp_cpu));
  std::printf("  TCP / pty: %.3f (goal >= 0.90); backend CPU goal < 1 %%\n",
              median(tcp_rate) / median(pty_rate));
  return 0;
}
