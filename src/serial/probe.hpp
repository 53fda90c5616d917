#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

#include "base/result.hpp"

namespace zelk::serial {

inline constexpr std::chrono::milliseconds kProbeDuration{12000};

// Opens the port, asks the firmware to START, prints every JSON line for 12 seconds to standard
// output and reports how many decoded values arrived (summary on standard error). Fails with
// the open error, or when no decoded value arrived.
Status probe(const std::string& path);

// The same with the duration and both streams chosen by the caller.
Status probe(const std::string& path, std::chrono::milliseconds duration, std::ostream& out,
             std::ostream& err);

}  // namespace zelk::serial
