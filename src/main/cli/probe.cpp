#include "main/cli/probe.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/printable_text.hpp"
#include "elm327/link_driver.hpp"
#include "serial/link.hpp"

namespace zelk {
namespace {

constexpr const char* kNothingDecoded =
    "No decoded values received; check ignition, CAN0 RW and firmware";

// Sets `stop` once `duration` has passed. Cancelled (and joined) when it goes out of scope, so
// a probe that ends early leaves no sleeping thread behind.
class StopTimer {
 public:
  StopTimer(std::atomic<bool>& stop, std::chrono::milliseconds duration)
      : thread_([&stop, duration, this](const std::stop_token& cancelled) {
          std::unique_lock lock(mutex_);
          wake_.wait_for(lock, cancelled, duration, [] { return false; });
          if (!cancelled.stop_requested()) stop.store(true);
        }) {}

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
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

Status probe(const std::string& path, std::chrono::milliseconds duration, std::ostream& out,
             std::ostream& err) {
  std::atomic<bool> stop{false};
  return probe(path, duration, out, err, stop);
}

Status probe(const std::string& path, std::chrono::milliseconds duration, std::ostream& out,
             std::ostream& err, std::atomic<bool>& stop) {
  std::atomic<std::uint32_t> decoded{0};
  std::mutex mutex;
  std::condition_variable ended_cv;
  bool ended = false;
  serial::LinkEvents events{[&](serial::ReaderEventKind kind, const std::string& text) {
                              // The device's words reach a terminal: shown, never obeyed.
                              if (kind == serial::ReaderEventKind::Error) {
                                err << printable_text(text) << '\n';
                                return;
                              }
                              const nlohmann::json message =
                                  nlohmann::json::parse(text, nullptr, false);
                              if (message.is_discarded())
                                return;  // boot banners and noise are skipped silently
                              if (is_decoded_value(message)) ++decoded;
                              out << printable_text(text) << '\n' << std::flush;
                            },
                            [&] {
                              const std::lock_guard lock(mutex);
                              ended = true;
                              ended_cv.notify_all();
                            }};
  // The interface, or an ELM327 adapter found when no hello comes.
  Result<serial::Link> link = serial::Link::open(
      path, std::move(events), elm327::port_driver(elm327::LinkKind::Automatic, path));
  if (!link.ok()) return Status::failure(link.error(), link.error_kind());
  // The reader is alive until the link ends, so queueing on a fresh link only fails if it ended.
  static_cast<void>(link.value().send("START"));

  const StopTimer timer(stop, duration);
  const auto started = std::chrono::steady_clock::now();
  {
    std::unique_lock lock(mutex);
    // `stop` comes from the timer or a signal handler, which cannot notify: looked at each slice.
    while (!ended && !stop.load()) ended_cv.wait_for(lock, std::chrono::milliseconds(50));
  }
  link.value().close();

  const float elapsed =
      std::chrono::duration<float>(std::chrono::steady_clock::now() - started).count();
  err << "Native serial probe: " << decoded.load() << " decoded values in " << one_decimal(elapsed)
      << "s\n";
  if (decoded.load() == 0) return Status::failure(kNothingDecoded, ErrorKind::System);
  return ok_status();
}

}  // namespace zelk
