#include "main/connection/connection_events.hpp"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "main/event_names.hpp"
#include "serial/serial_event.hpp"

namespace zelk {
namespace {

// Delivery failures are ignored: the reader must go on and always send its "closed".
void deliver(EventSink& events, std::string_view name, std::string payload,
             Delivery delivery) noexcept {
  try {
    events.emit(name, std::move(payload), delivery);
  } catch (...) {
  }
}

void log_line(SerialLogHandle& log, EventSink& events, const std::string& line) noexcept {
  try {
    if (std::optional<std::string> failure = log.write_line(line)) {
      deliver(
          events, kSerialLogErrorName,
          nlohmann::json(*failure).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
          Delivery::Required);
    }
  } catch (...) {
    // A logging failure never holds back the line's event.
  }
}

}  // namespace

std::function<void()> adapter_seen_event(EventSink& events, std::uint32_t connection) {
  return [&events, connection] {
    deliver(events, kAdapterSeenName,
            nlohmann::json{{"connection", connection}, {"kind", "elm327"}}.dump(),
            Delivery::Required);
  };
}

serial::LinkEvents connection_events(EventSink& events, std::shared_ptr<SerialLogHandle> log,
                                     std::uint32_t connection) {
  // Only a received line may be dropped for a page that has stopped taking events; its end and
  // its failure always arrive.
  const auto emit = [&events, connection](const char* kind, const std::string& line,
                                          Delivery delivery) {
    deliver(events, kSerialEventName, serial::to_json(serial::SerialEvent{connection, kind, line}),
            delivery);
  };
  return serial::LinkEvents{
      [&events, log = std::move(log), emit](serial::ReaderEventKind kind, const std::string& text) {
        const bool line = kind == serial::ReaderEventKind::Line;
        if (line) log_line(*log, events, text);
        emit(serial::kind_name(kind), text, line ? Delivery::Droppable : Delivery::Required);
      },
      [emit] { emit("closed", "", Delivery::Required); },
  };
}

}  // namespace zelk
