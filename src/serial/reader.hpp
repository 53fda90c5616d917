#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "serial/command_queue.hpp"
#include "serial/open.hpp"

namespace zelk::serial {

// The wait of one read or one complete write; it bounds command and stop latency.
inline constexpr std::chrono::milliseconds kIoTimeout{100};

enum class ReaderEventKind { Line, Error };

// "line" or "error", as the kind appears in a SerialEvent.
const char* kind_name(ReaderEventKind kind);

using ReaderAction = std::function<void(ReaderEventKind kind, const std::string& text)>;

// The reader loop of one connection: writes queued commands (each plus a line feed, in queue
// order, the queue emptied before every read), reads up to 1024 bytes at a time, frames lines
// and hands each non-empty line to `action`. Ends on `stop` (after writing "PAUSE"), on a write
// or read failure or at the end of the stream (after one "error" event). On return the port
// and the receiving end are released, so sending on the queue fails from then on.
void run(OpenPort port, const std::atomic<bool>& stop, CommandReceiver commands,
         const ReaderAction& action);
// The same, for a port whose first bytes were read already (while the program waited to see
// what kind of hardware it is): they are framed first.
void run(OpenPort port, const std::atomic<bool>& stop, CommandReceiver commands,
         const ReaderAction& action, std::string_view already_read);

}  // namespace zelk::serial
