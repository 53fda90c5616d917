#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelk {

// Appends `head` then `tail` to a file opened with O_APPEND, straight to the file with no
// buffering in the program, retrying partial writes and interruptions. If the write fails
// part-way (a full disk), the bytes it did write are cut off again, so the file keeps only
// whole lines and a later line does not start in the middle of a broken one. The failure text
// is the system's description of the error.
Status append_whole(int fd, std::string_view head, std::string_view tail);

// How the file written beside the target is made: `Fresh` refuses one already there (a name of
// its own), `Reuse` empties a part left by an earlier failed try.
enum class PartFile { Fresh, Reuse };

// Writes `text` to `part`, syncs it and renames it over `target`, so the target is either the
// old file or the whole new one; on a failure the part is removed. Links are not followed.
Status replace_whole(const std::filesystem::path& part, const std::filesystem::path& target,
                     std::string_view text, PartFile mode);

}  // namespace zelk
