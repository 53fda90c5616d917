// Decoded readings per second from the simulated ELM327 (38400 baud behind the adapter, 30 ms
// per request, the program's request plan of up to six PIDs a request) over each transport: the
// pseudo-terminal a USB adapter is, and the loopback TCP socket a Wi-Fi adapter is; and the
// backend's CPU while polling. The simulator runs as its own process (build/zelkobd-sim beside
// this program), so the CPU figure is the link's and the adapter layer's alone. Rounds alternate
// the transports, so a busy machine weighs on both alike.
//
//   build/bench/transport_bench [seconds] [rounds]      (default 20 s a run, 2 rounds)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "elm327/link_driver.hpp"
#include "serial/link.hpp"

namespace serial = zelk::serial;
namespace elm327 = zelk::elm327;

namespace {

using Clock = std::chrono::steady_clock;

// Discovery reads the supported pages first; readings are counted after this.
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
  std::string address;  // the port's path or tcp://127.0.0.1:PORT, as it prints it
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
  std::string address;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') address.push_back(c);
  close(out[0]);
  return {pid, address};
}

struct Run {
  double readings_per_second;
  double cpu_percent;
};

Run measure(const std::string& simulator_program, const std::string& options, double seconds) {
  const Simulator sim = start_simulator(simulator_program, options);
  if (sim.address.empty()) {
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
  auto link = serial::Link::open(sim.address, std::move(events),
                                 elm327::port_driver(elm327::LinkKind::Elm327, sim.address));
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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
  std::string program = argv[0];
  program = program.substr(0, program.rfind('/') + 1) + "../zelkobd-sim";

  std::vector<double> pty_rate, tcp_rate, pty_cpu, tcp_cpu;
  for (int round = 0; round < rounds; ++round) {
    const Run pty = measure(program, "elm327", seconds);
    const Run tcp = measure(program, "elm327,tcp=0", seconds);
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
