#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "base/unique_fd.hpp"

namespace zelk {

// What `error` holds when the name is a link, a pipe, a device or a folder.
inline constexpr int kNotRegularFile = -1;

inline constexpr const char* kNotRegularFileText = "Not a regular file";

// A file opened by `open_regular_file`: its descriptor and what fstat said of it, or the errno
// of the failed open (kNotRegularFile for anything but a regular file).
struct RegularFile {
  UniqueFd fd;
  struct stat info {};
  int error = 0;

  bool ok() const { return fd.valid(); }
};

// A link at the last name is refused, or followed only for a file the user keeps as settings
// (dotfile managers put links there).
enum class FinalLink { Refuse, Follow };

// Opens `path` with `flags` (O_RDONLY or O_WRONLY, and O_CREAT, O_EXCL, O_TRUNC, O_APPEND as
// wanted) as every file the program reads or writes is opened: never through a link at its
// last name (unless `links` says so), never waiting on a pipe or a device put there by that name,
// and only if it is a regular file, which O_TRUNC empties only then. The descriptor is blocking
// again and closes on exec. A new file gets `mode`, reduced by the umask.
RegularFile open_regular_file(const std::filesystem::path& path, int flags, mode_t mode = 0666,
                              FinalLink links = FinalLink::Refuse);

// The same, for `name` inside the folder open as `dir_fd`.
RegularFile open_regular_file_at(int dir_fd, const char* name, int flags, mode_t mode = 0666,
                                 FinalLink links = FinalLink::Refuse);

// "Not a regular file" or the system's description of `error`.
std::string open_error_text(int error);

}  // namespace zelk
