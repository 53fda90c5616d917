#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "main/connection/log_state.hpp"
#include "main/event_sink.hpp"
#include "serial/link.hpp"

namespace zelk {

// What one connection's reader does with what it reports. Each received line goes to the serial
// line log first (a failed log write emits serial-log-error) and then out as serial-event; a
// failure becomes an "error" serial-event; the end is the last event, "closed". Every event
// carries `connection`, the generation the user interface chose.
// Emits adapter-seen for `connection`: the port opened as the interface shows an ELM327.
std::function<void()> adapter_seen_event(EventSink& events, std::uint32_t connection);

serial::LinkEvents connection_events(EventSink& events, std::shared_ptr<SerialLogHandle> log,
                                     std::uint32_t connection);

}  // namespace zelk
