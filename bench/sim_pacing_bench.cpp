// Link pacing of the interface simulator: bytes per second a reader of the pseudo-terminal gets,
// paced (the 115200-baud link carries 11,520 bytes/s) and at full speed, and what the simulated
// firmware itself sends during a scan.
//   build-sim/bench/sim_pacing_bench
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "sim/line_device.hpp"
#include "sim/pty_host.hpp"
#include "sim/simulator.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMeasure = std::chrono::seconds(3);

// Offers far more than the link carries: a batch of 100-byte lines every 10 ms.
class FloodDevice final : public zelk::sim::LineDevice {
 public:
  explicit FloodDevice(int lines_per_batch) : lines_per_batch_(lines_per_batch) {}
  void receive(std::string_view, std::int64_t) override {}
  void advance(std::int64_t now_ms) override {
    while (next_ <= now_ms) {
      for (int i = 0; i < lines_per_batch_; ++i) emit(std::string(99, 'x'));
      next_ += 10;
    }
  }
  std::int64_t next_due_ms() const override { return next_; }

 private:
  void opened(std::int64_t now_ms) override { next_ = now_ms; }
  void closed(std::int64_t) override { next_ = INT64_MAX; }

  int lines_per_batch_;
  std::int64_t next_ = INT64_MAX;
};

// Opens the slave raw, optionally sends commands, and counts what arrives in kMeasure.
double received_bytes_per_second(const std::string& path, const char* commands) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios tio{};
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  if (commands != nullptr) {
    [[maybe_unused]] const auto ignored = ::write(fd, commands, std::strlen(commands));
  }
  // Let the first second pass: the burst allowance and the scan's page reads are not the rate.
  std::size_t bytes = 0;
  const auto warm = Clock::now() + std::chrono::seconds(1);
  const auto end = warm + kMeasure;
  char buffer[4096];
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 50);
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0 && Clock::now() >= warm) bytes += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return static_cast<double>(bytes) / std::chrono::duration<double>(kMeasure).count();
}

void BM_PacedLink(benchmark::State& state) {
  FloodDevice device(static_cast<int>(state.range(0)));
  zelk::sim::PtyHostSettings settings;
  settings.full_speed = state.range(1) != 0;
  auto host = zelk::sim::PtyHost::open(device, settings);
  if (!host.ok()) {
    state.SkipWithError(host.error().c_str());
    return;
  }
  for (auto _ : state) {
    state.counters["bytes_per_s"] = received_bytes_per_second(host.value()->slave_path(), nullptr);
  }
}
BENCHMARK(BM_PacedLink)
    ->ArgNames({"lines_per_10ms", "full_speed"})
    ->Args({20, 0})
    ->Args({2000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_FirmwareScanOutput(benchmark::State& state) {
  auto simulator = zelk::sim::Simulator::start("");
  if (!simulator.ok()) {
    state.SkipWithError(simulator.error().c_str());
    return;
  }
  for (auto _ : state) {
    const double rate = received_bytes_per_second(simulator.value()->slave_path(), "PING\nSTART\n");
    state.counters["bytes_per_s"] = rate;
    state.counters["link_share"] = rate / 11520.0;
  }
}
BENCHMARK(BM_FirmwareScanOutput)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
