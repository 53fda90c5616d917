// The same six readings (engine speed, vehicle speed, coolant, load, MAF, throttle) from the
// simulated ELM327 over its pseudo-terminal at a fixed reply time, 30 ms a request on CAN and
// 100 ms on K-line: readings per second with several PIDs a request, one PID a request (a clone
// that answers only the first of several), and a car that refuses several (a negative or NO
// DATA); and the time from Connect to the first engine speed of a discovery. The simulator runs
// as its own process (build/zelkobd-sim beside this program).
//
//   build/bench/elm327_requests_bench [seconds]      (default 10 per run)
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "elm327/link_driver.hpp"
#include "serial/link.hpp"
#include "simulated_adapter.hpp"

namespace serial = zelk::serial;
namespace elm327 = zelk::elm327;

namespace {

using Clock = std::chrono::steady_clock;

// 04 05 0C 0D 10 11 of the engine ECU, page 0.
constexpr const char* kSixPids = "MASK 7E8 0 404324352";
// Polling settles (a refusal is found out in the first requests) before readings are counted.
constexpr std::chrono::seconds kSettle{2};
// Detection, a K-line search and the discovery's pages are well inside this.
constexpr std::chrono::seconds kPatience{30};

// What the link has said so far, waited for as it comes.
class Watch {
 public:
  serial::LinkEvents events() {
    return {[this](serial::ReaderEventKind kind, const std::string& line) {
              const std::lock_guard lock(mutex_);
              if (kind == serial::ReaderEventKind::Error) {
                std::fprintf(stderr, "link: %s\n", line.c_str());
              } else if (line.find(R"("type":"value")") != std::string::npos) {
                ++values_;
                if (!first_rpm_ && line.find(R"("key":"rpm")") != std::string::npos)
                  first_rpm_ = Clock::now();
              } else if (line.find(R"("type":"hello")") != std::string::npos) {
                hello_ = true;
              }
              changed_.notify_all();
            },
            [this] {
              const std::lock_guard lock(mutex_);
              ended_ = true;
              changed_.notify_all();
            }};
  }
  bool wait_hello() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [this] { return hello_ || ended_; }) && hello_;
  }
  std::optional<Clock::time_point> wait_rpm() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [this] { return first_rpm_ || ended_; });
    return first_rpm_;
  }
  std::uint64_t values() {
    const std::lock_guard lock(mutex_);
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t values_ = 0;
  std::optional<Clock::time_point> first_rpm_;
  bool hello_ = false;
  bool ended_ = false;
};

struct Run {
  double seconds_to_rpm = -1;  // Connect to the first engine speed of a discovery
  double readings_per_second = 0;
};

// One connection: a discovery until the first engine speed, then the six PIDs polled.
Run measure(const std::string& program, const std::string& options, double seconds) {
  const bench::Simulator sim = bench::start_simulator(program, options);
  if (sim.address.empty()) {
    std::fprintf(stderr, "the simulator did not start: %s\n", program.c_str());
    std::exit(1);
  }
  Watch watch;
  const auto connect = Clock::now();
  auto link = serial::Link::open(sim.address, watch.events(),
                                 elm327::port_driver(elm327::LinkKind::Automatic, sim.address));
  if (!link.ok()) {
    std::fprintf(stderr, "%s\n", link.error().c_str());
    std::exit(1);
  }
  Run run;
  static_cast<void>(link.value().send("PING"));
  if (watch.wait_hello()) {
    static_cast<void>(link.value().send("START"));
    if (const auto rpm = watch.wait_rpm())
      run.seconds_to_rpm = std::chrono::duration<double>(*rpm - connect).count();
    for (const char* command : {"CLEAR", kSixPids, "POLL"})
      static_cast<void>(link.value().send(command));
    std::this_thread::sleep_for(kSettle);
    const std::uint64_t counted = watch.values();
    const auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double elapsed = std::chrono::duration<double>(Clock::now() - from).count();
    run.readings_per_second = static_cast<double>(watch.values() - counted) / elapsed;
  }
  link.value().close();
  bench::stop_simulator(sim);
  return run;
}

void print(const char* name, const Run& run) {
  std::printf("  %-34s %6.1f readings/s, first rpm %5.2f s after Connect\n", name,
              run.readings_per_second, run.seconds_to_rpm);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const std::string program = bench::simulator_beside(argv[0]);

  const Run multi = measure(program, "elm327,elm-reply=0.03", seconds);
  const Run single = measure(program, "elm327,elm-reply=0.03,elm-no-multi", seconds);
  const Run negative = measure(program, "elm327,elm-reply=0.03,elm-multi-negative", seconds);
  const Run nodata = measure(program, "elm327,elm-reply=0.03,elm-multi-nodata", seconds);
  const Run kline = measure(program, "elm327,elm-kline,elm-reply=0.1", seconds);
  std::printf("Six PIDs from the ELM327 over its pty at 38400 baud, %.0f s a run\n", seconds);
  std::printf("CAN, 30 ms a request:\n");
  print("several PIDs a request", multi);
  print("one PID a request", single);
  print("refused with 7F 01 12, one by one", negative);
  print("refused with NO DATA, one by one", nodata);
  std::printf("K-line (ISO 9141-2), 100 ms a request on average, one PID a request:\n");
  print("one PID a request", kline);
  std::printf(
      "several / one: %.1fx (goal >= 4x); refused / one: %.0f %% and %.0f %% (goal >= 90 %%)\n",
      multi.readings_per_second / single.readings_per_second,
      100.0 * negative.readings_per_second / single.readings_per_second,
      100.0 * nodata.readings_per_second / single.readings_per_second);
  std::printf("first rpm: CAN %.2f s (goal <= 2 s), K-line %.2f s (goal <= 12 s)\n",
              multi.seconds_to_rpm, kline.seconds_to_rpm);
  return 0;
}
