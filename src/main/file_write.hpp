#pragma once

#include <string>
#include <string_view>

#include "serial/result.hpp"

namespace zelk {

// The operating system's description of an errno value.
std::string system_error_text(int error_number);

// Writes `head` then `tail` straight to the file, with no buffering in the program, retrying
// partial writes and interruptions. Both parts go out in one system call when the kernel takes
// them, so a line and its line feed are not split by a concurrent close. The failure text is
// the system's description of the error.
Status write_fully(int fd, std::string_view head, std::string_view tail);

}  // namespace zelk
