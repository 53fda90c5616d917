#pragma once

#include <atomic>
#include <chrono>
#include <iosfwd>
#include <string>

#include "base/result.hpp"

namespace zelk {

inline constexpr std::chrono::milliseconds kProbeDuration{12000};

// The command-line check of an interface: speaks the device protocol (START, "value" messages)
// over a serial link, the interface's or an ELM327 adapter's as detection finds.
//
// Opens the port, asks the firmware to START, prints every JSON line to `out` for `duration`
// (kProbeDuration from the command line), each flushed as it arrives so a pipe sees it at once,
// and reports how many decoded values arrived (summary on `err`). Fails with the open error, or
// when no decoded value arrived.
Status probe(const std::string& path, std::chrono::milliseconds duration, std::ostream& out,
             std::ostream& err);

// The same, also ended early (with PAUSE and the summary) once `stop` is set, for example by a
// signal handler.
Status probe(const std::string& path, std::chrono::milliseconds duration, std::ostream& out,
             std::ostream& err, std::atomic<bool>& stop);

}  // namespace zelk
