#pragma once

#include <string>
#include <system_error>

namespace zelk::serial {

// The system's description of an errno value (thread-safe, unlike strerror).
inline std::string system_error_text(int error) { return std::generic_category().message(error); }

}  // namespace zelk::serial
