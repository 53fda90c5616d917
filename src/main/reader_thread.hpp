#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "main/event_sink.hpp"
#include "main/log_state.hpp"
#include "serial/command_queue.hpp"
#include "serial/open.hpp"

namespace zelk {

// Starts the reader thread of one connection. Each received line goes to the serial line log
// first (a failed log write emits serial-log-error) and then out as serial-event; failures
// become an "error" serial-event; the thread's last event is "closed". Every event carries
// `connection`, the generation the user interface chose.
std::thread start_reader_thread(serial::OpenPort port, std::shared_ptr<std::atomic<bool>> stop,
                                serial::CommandReceiver commands, EventSink& events,
                                std::shared_ptr<SerialLogHandle> log, std::uint32_t connection);

}  // namespace zelk
