// The reader loop on a saturated, paced link: a pseudo-terminal fed at 11,520 bytes/s
// (115200 baud 8N1) with device lines. Prints the reader thread's CPU use and the latency from
// the device's write to the event action (p50 / p99 / max).
//
//   build/reader_bench [seconds]      (default 10)
#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial/command_queue.hpp"
#include "serial/open.hpp"
#include "serial/reader.hpp"
#include "serial/serial_event.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// 8N1 puts ten bits on the wire for each byte, so 115200 / 10 gives this rate; main divides each
// line's length by it to space the writes.
constexpr double kLinkBytesPerSecond = 11520.0;

// Counts only the calling thread's CPU time, so both readings must be taken on the reader thread
// itself; main's sleeping and writing stay out of the figure.
double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The send stamp and the receive time both come from this monotonic clock, so their difference
// holds even if the system time is changed during a run.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// A value line that carries its own send time, padded like a real one.
std::string stamped_line(std::int64_t sent_ns) {
  return R"({"v":1,"type":"value","ts_ms":1203344,"ecu":2024,"pid":12,"key":"rpm",)"
         R"("name":"Engine speed","unit":"rpm","value":812.25,"min":0,"max":16383.75,"sent":)" +
         std::to_string(sent_ns) + "}\r\n";
}

// Takes a copy, so sorting leaves the caller's vector alone. The index is rounded down: 100 values
// at p = 0.99 give 0.99 * 99 = 98.01, hence index 98. The empty check must come first, because
// size() - 1 would wrap.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return 1;
  auto port = zelk::serial::open(name);
  if (!port.ok()) {
    std::fprintf(stderr, "%s\n", port.error().c_str());
    return 1;
  }

  std::mutex mutex;
  std::vector<double> latencies_ms;
  std::atomic<bool> stop{false};
  auto [commands, receiver] = zelk::serial::make_command_queue();
  double reader_cpu = 0;
  // The reference captures stay valid because main joins this thread before any of them leaves
  // scope. The receiver is moved in, and the lambda is mutable so that it can be moved on to run.
  std::thread reader([&, receiver = std::move(receiver)]() mutable {
    const double cpu_start = thread_cpu_seconds();
    zelk::serial::run(std::move(port.value()), stop, std::move(receiver),
                      [&](zelk::serial::ReaderEventKind kind, const std::string& text) {
                        // Taken first, so building the payload and waiting for the lock do not
                        // count as latency; they still count towards the reader's CPU time.
                        const std::int64_t received = now_ns();
                        // What the desktop reader does per line besides delivery: the event
                        // payload.
                        const std::string payload =
                            zelk::serial::to_json({1, zelk::serial::kind_name(kind), text});
                        const auto at = text.rfind("\"sent\":");
                        if (at == std::string::npos || payload.empty()) return;
                        // The 7 skips the characters of "sent": and atoll stops at the closing
                        // brace.
                        const std::int64_t sent = std::atoll(text.c_str() + at + 7);
                        std::lock_guard lock(mutex);
                        latencies_ms.push_back(static_cast<double>(received - sent) / 1e6);
                      });
    reader_cpu = thread_cpu_seconds() - cpu_start;
  });

  const Clock::time_point started = Clock::now();
  const Clock::time_point end =
      started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  Clock::time_point next = started;
  std::size_t bytes = 0;
  while (next < end) {
    std::this_thread::sleep_until(next);
    const std::string line = stamped_line(now_ns());
    if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    bytes += line.size();
    // Advances from the previous due time and not from the present, so a late wake-up is caught up
    // and the average rate holds. A 144-byte line moves it by 144 / 11520 s = 12.5 ms.
    next += std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(line.size()) / kLinkBytesPerSecond));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  stop.store(true);
  // After the join, reader_cpu and latencies_ms can be read without the mutex.
  reader.join();
  close(master);
  close(slave);

  std::printf("reader: %zu lines, %.0f bytes/s over %.1f s\n", latencies_ms.size(),
              static_cast<double>(bytes) / wall, wall);
  std::printf("reader: CPU %.3f%% of one core (goal < 1%%)\n", 100.0 * reader_cpu / wall);
  std::printf("reader: latency write->emit p50 %.3f ms, p99 %.3f ms (goal < 5 ms), max %.3f ms\n",
              percentile(latencies_ms, 0.50), percentile(latencies_ms, 0.99),
              percentile(latencies_ms, 1.0));
  return 0;
}
