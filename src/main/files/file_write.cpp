#include "main/files/file_write.hpp"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/errno_text.hpp"

namespace zelk {
namespace {

constexpr char kBrokenLineText[] = " The file now ends in a broken line.";

// False when the bytes stay: the file then ends in a broken line, which the failure must say.
bool cut_off_last(int fd, std::size_t bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(bytes)) return false;
  return ::ftruncate(fd, info.st_size - static_cast<off_t>(bytes)) == 0;
}

}  // namespace

Status append_whole(int fd, std::string_view head, std::string_view tail) {
  std::size_t total = 0;
  while (!head.empty() || !tail.empty()) {
    iovec parts[2] = {{const_cast<char*>(head.data()), head.size()},
                      {const_cast<char*>(tail.data()), tail.size()}};
    const ssize_t written = ::writev(fd, parts, 2);
    // A regular file never takes nothing from a non-empty write; don't spin if one does.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : EIO;
      if (total > 0 && !cut_off_last(fd, total)) {
        return Status::failure(system_error_text(error) + kBrokenLineText);
      }
      return Status::failure(system_error_text(error));
    }
    const auto done = static_cast<std::size_t>(written);
    total += done;
    const std::size_t from_head = std::min(done, head.size());
    head.remove_prefix(from_head);
    tail.remove_prefix(done - from_head);
  }
  return ok_status();
}

}  // namespace zelk
