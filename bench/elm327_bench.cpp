// Decoded readings per second from the simulated ELM327 at a realistic reply time (30 ms per
// request, 38400 baud, the simulator's defaults), asked one PID a request (a clone that answers
// only the first PID of several) and with the program's own request plan; and the backend's CPU
// while polling. The simulator runs as its own process (build/zelkobd-sim beside this program),
// so the CPU figure is the adapter layer's alone.
//
//   build/bench/elm327_bench [seconds]      (default 20 per run)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "simulated_adapter.hpp"

namespace {

// Discovery reads the supported pages and a clone is found out in its first requests; readings
// are counted after this.
constexpr std::chrono::seconds kWarmUp{3};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const std::string program = bench::simulator_beside(argv[0]);

  const bench::PollingRun single =
      bench::measure_polling(program, "elm327,elm-no-multi", seconds, kWarmUp);
  const bench::PollingRun planned = bench::measure_polling(program, "elm327", seconds, kWarmUp);
  std::printf("ELM327 at 38400 baud, 30 ms per request, %.0f s a run\n", seconds);
  std::printf("  one PID a request:    %7.1f readings/s, backend CPU %.2f %% of a core\n",
              single.readings_per_second, single.cpu_percent);
  std::printf("  the request plan:     %7.1f readings/s, backend CPU %.2f %% of a core\n",
              planned.readings_per_second, planned.cpu_percent);
  std::printf("  speed-up: %.1fx (goal >= 4x); backend CPU goal < 1 %%\n",
              planned.readings_per_second / single.readings_per_second);
  return 0;
}
