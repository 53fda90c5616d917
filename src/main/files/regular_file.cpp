#include "main/files/regular_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/errno_text.hpp"

namespace zelk {

RegularFile open_regular_file(const std::filesystem::path& path, int flags, mode_t mode,
                              FinalLink links) {
  return open_regular_file_at(AT_FDCWD, path.c_str(), flags, mode, links);
}

RegularFile open_regular_file_at(int dir_fd, const char* name, int flags, mode_t mode,
                                 FinalLink links) {
  RegularFile file;
  // Emptied only once it is known to be a regular file.
  const bool truncate = (flags & O_TRUNC) != 0;
  const int no_follow = links == FinalLink::Refuse ? O_NOFOLLOW : 0;
  const int fd =
      ::openat(dir_fd, name, (flags & ~O_TRUNC) | O_NONBLOCK | no_follow | O_CLOEXEC, mode);
  if (fd < 0) {
    const int error = errno;
    // ELOOP: a link at the last name; ENXIO: a pipe with no reader or a device with no driver.
    file.error = error == ELOOP || error == ENXIO ? kNotRegularFile : error;
    return file;
  }
  UniqueFd opened(fd);
  if (::fstat(fd, &file.info) != 0) {
    file.error = errno;
    return file;
  }
  if (!S_ISREG(file.info.st_mode)) {
    file.error = kNotRegularFile;
    return file;
  }
  // Of the flags F_SETFL sets, the callers ask only for O_APPEND: this clears O_NONBLOCK.
  if (::fcntl(fd, F_SETFL, flags & O_APPEND) != 0 || (truncate && ::ftruncate(fd, 0) != 0)) {
    file.error = errno;
    return file;
  }
  if (truncate) file.info.st_size = 0;
  file.fd = std::move(opened);
  return file;
}

std::string open_error_text(int error) {
  return error == kNotRegularFile ? kNotRegularFileText : system_error_text(error);
}

}  // namespace zelk
