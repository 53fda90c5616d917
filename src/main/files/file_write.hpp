#pragma once

#include <string_view>

#include "base/result.hpp"

namespace zelk {

// Appends `head` then `tail` to a file opened with O_APPEND, straight to the file with no
// buffering in the program, retrying partial writes and interruptions. If the write fails
// part-way (a full disk), the bytes it did write are cut off again, so the file keeps only
// whole lines and a later line does not start in the middle of a broken one. The failure text
// is the system's description of the error, saying so when the broken line could not be cut off.
Status append_whole(int fd, std::string_view head, std::string_view tail);

}  // namespace zelk
