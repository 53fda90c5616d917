#pragma once

#include <string>

namespace zelk {

// The system's description of an errno value, as strerror gives it, but safe to call from any
// thread.
std::string system_error_text(int error_number);

}  // namespace zelk
