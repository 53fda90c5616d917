#pragma once

// The simulator as its own process beside a benchmark, and one polling run against it, for the
// benchmarks that measure the adapter layer over a real pseudo-terminal or socket.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "elm327/link_driver.hpp"
#include "serial/link.hpp"

namespace bench {

// build/zelkobd-sim, seen from a benchmark in build/bench.
inline std::string simulator_beside(const char* argv0) {
  const std::string program = argv0;
  return program.substr(0, program.rfind('/') + 1) + "../zelkobd-sim";
}

struct Simulator {
  pid_t pid = -1;
  std::string address;  // the port's path or tcp://127.0.0.1:PORT, as it prints it
};

// Starts the simulator with `options` and reads the address it prints first; an empty address
// when it did not start.
inline Simulator start_simulator(const std::string& program, const std::string& options) {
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

inline void stop_simulator(const Simulator& sim) {
  kill(sim.pid, SIGTERM);
  waitpid(sim.pid, nullptr, 0);
}

inline double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct PollingRun {
  double readings_per_second;
  double cpu_percent;
};

// One connection to the ELM327 simulator started with `options`, polling from START: readings
// are counted and this process's CPU taken over `seconds` after `warm_up`.
inline PollingRun measure_polling(const std::string& simulator_program, const std::string& options,
                                  double seconds, std::chrono::seconds warm_up) {
  namespace serial = zelk::serial;
  namespace elm327 = zelk::elm327;
  using Clock = std::chrono::steady_clock;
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
  ended_cv.wait_for(lock, warm_up, [&] { return ended; });
  const std::uint64_t counted = values.load();
  const double cpu = cpu_seconds();
  const auto from = Clock::now();
  ended_cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return ended; });
  const double elapsed = std::chrono::duration<double>(Clock::now() - from).count();
  const PollingRun run{static_cast<double>(values.load() - counted) / elapsed,
                       100.0 * (cpu_seconds() - cpu) / elapsed};
  lock.unlock();
  link.value().close();
  stop_simulator(sim);
  return run;
}

}  // namespace bench
