// Decoded readings per second from the simulated ELM327 at a realistic reply time (30 ms per
// request, 38400 baud, the simulator's defaults), asked one PID a request (a clone that answers
// only the first PID of several) and with the program's own request plan; and the backend's CPU
// while polling. The simulator runs as its own process (build/zelkobd-sim beside this program),
// so the CPU figure is the adapter layer's alone.
//
//   build/bench/elm327_bench [seconds]      (default 20 per run)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "elm327/link_driver.hpp"
#include "serial/link.hpp"

namespace serial = zelk::serial;
namespace elm327 = zelk::elm327;

namespace {

using Clock = std::chrono::steady_clock;

// Discovery reads the supported pages and a clone is found out in its first requests; readings
// are counted after this.
constexpr std::chrono::seconds kWarmUp{3};

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Simulator {
  pid_t pid = -1;
  std::string path;
};

Simulator start_simulator(const std::string& program, const std::string& options) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(program.c_str(), program.c_str(), options.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string path;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') path.push_back(c);
  close(out[0]);
  return {pid, path};
}

struct Run {
  double readings_per_second;
  double cpu_percent;
};

Run measure(const std::string& simulator_program, const std::string& options, double seconds) {
  const Simulator sim = start_simulator(simulator_program, options);
  if (sim.path.empty()) {
    std::fprintf(stderr, "the simulator did not start: %s\n", simulator_program.c_str());
    std::exit(1);
  }
  std::atomic<std::uint64_t> values{0};
  std::mutex mutex;
  std::condition_variable ended_cv;
  bool ended = false;
  serial::LinkEvents events{[&](serial::ReaderEventKind kind, const std::string& line) {
                              if (kind == serial::ReaderEventKind::Line &&
                                  line.find(R"("type":"value")") != std::string::npos)
                                ++values;
                              if (kind == serial::ReaderEventKind::Error)
                                std::fprintf(stderr, "link: %s\n", line.c_str());
                            },
                            [&] {
                              const std::lock_guard lock(mutex);
                              ended = true;
                              ended_cv.notify_all();
                            }};
  auto link = serial::Link::open(sim.path, std::move(events),
                                 elm327::port_driver(elm327::LinkKind::Elm327, sim.path));
  if (!link.ok()) {
    std::fprintf(stderr, "%s\n", link.error().c_str());
    std::exit(1);
  }
  static_cast<void>(link.value().send("PING"));
  static_cast<void>(link.value().send("START"));
  std::unique_lock lock(mutex);
  ended_cv.wait_for(lock, kWarmUp, [&] { return ended; });
  const std::uint64_t counted = values.load();
  const double cpu = cpu_seconds();
  const auto from = Clock::now();
  ended_cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return ended; });
  const double elapsed = std::chrono::duration<double>(Clock::now() - from).count();
  const Run run{static_cast<double>(values.load() - counted) / elapsed,
                100.0 * (cpu_seconds() - cpu) / elapsed};
  lock.unlock();
  link.value().close();
  kill(sim.pid, SIGTERM);
  waitpid(sim.pid, nullptr, 0);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  std::string program = argv[0];
  program = program.substr(0, program.rfind('/') + 1) + "../zelkobd-sim";

  const Run single = measure(program, "elm327,elm-no-multi", seconds);
  const Run planned = measure(program, "elm327", seconds);
  std::printf("ELM327 at 38400 baud, 30 ms per request, %.0f s a run\n", seconds);
  std::printf("  one PID a request:    %7.1f readings/s, backend CPU %.2f %% of a core\n",
              single.readings_per_second, single.cpu_percent);
  std::printf("  the request plan:     %7.1f readings/s, backend CPU %.2f %% of a core\n",
              planned.readings_per_second, planned.cpu_percent);
  std::printf("  speed-up: %.1fx (goal >= 4x); backend CPU goal < 1 %%\n",
              planned.readings_per_second / single.readings_per_second);
  return 0;
}
