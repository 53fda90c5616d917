/*
 * Runs the serial reader loop on the calling thread for a limited time and counts the decoded
 * values it delivers. START is queued before the loop begins, and a timer thread ends the loop by
 * setting the same stop flag a caller may set. Reader errors and the summary go to one stream and
 * JSON lines to the other, so the output can be piped on its own.
 */
#include "main/probe.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "serial/command_queue.hpp"
#include "serial/open.hpp"
#include "serial/reader.hpp"

namespace zelk {
namespace {

constexpr const char* kNothingDecoded =
    "No decoded values received; check ignition, CAN0 RW and firmware";

// Sets `stop` once `duration` has passed. Cancelled (and joined) when it goes out of scope, so
// a probe that ends early leaves no sleeping thread behind.
class StopTimer {
 public:
  // The lambda uses the mutex and condition through `this`, and `stop` by reference, so the flag
  // must outlive the timer.
  StopTimer(std::atomic<bool>& stop, std::chrono::milliseconds duration)
      : thread_([&stop, duration, this](const std::stop_token& cancelled) {
          std::unique_lock lock(mutex_);
          // The predicate is always false, so a spurious wake goes back to waiting; the wait ends
          // on the timeout or on the stop request that the jthread destructor makes.
          wake_.wait_for(lock, cancelled, duration, [] { return false; });
          if (!cancelled.stop_requested()) stop.store(true);
        }) {}

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  // Declared last so that it starts after the mutex and condition exist and is joined before they
  // are destroyed.
  std::jthread thread_;
};

bool is_decoded_value(const nlohmann::json& message) {
  if (!message.is_object()) return false;
  const auto type = message.find("type");
  return type != message.end() && type->is_string() &&
         type->get_ref<const std::string&>() == "value";
}

std::string one_decimal(float seconds) {
  char text[48];  // room for the widest float
  const int length = std::snprintf(text, sizeof text, "%.1f", static_cast<double>(seconds));
  return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

// The flag lives in this frame, which outlasts the timer inside the call.
Status probe(const std::string& path, std::chrono::milliseconds duration, std::ostream& out,
             std::ostream& err) {
  std::atomic<bool> stop{false};
  return probe(path, duration, out, err, stop);
}

Status probe(const std::string& path, std::chrono::milliseconds duration, std::ostream& out,
             std::ostream& err, std::atomic<bool>& stop) {
  Result<serial::OpenPort> port = serial::open(path);
  if (!port.ok()) return Status::failure(port.error(), port.error_kind());

  auto [commands, receiver] = serial::make_command_queue();
  // The receiver is alive until `run` returns, so queueing on a fresh queue cannot fail.
  static_cast<void>(commands.send("START"));

  const StopTimer timer(stop, duration);
  const auto started = std::chrono::steady_clock::now();

  std::uint32_t decoded = 0;
  serial::run(std::move(port.value()), stop, std::move(receiver),
              [&](serial::ReaderEventKind kind, const std::string& text) {
                if (kind == serial::ReaderEventKind::Error) {
                  err << text << '\n';
                  return;
                }
                // With exceptions off, text that is not JSON gives a discarded value instead of a
                // throw.
                const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
                if (message.is_discarded()) return;  // boot banners and noise are skipped silently
                // Other JSON messages are printed too but do not count towards success.
                if (is_decoded_value(message)) ++decoded;
                out << text << '\n' << std::flush;
              });

  const float elapsed =
      std::chrono::duration<float>(std::chrono::steady_clock::now() - started).count();
  err << "Native serial probe: " << decoded << " decoded values in " << one_decimal(elapsed)
      << "s\n";
  if (decoded == 0) return Status::failure(kNothingDecoded, ErrorKind::System);
  return ok_status();
}

}  // namespace zelk
