#include "main/file_write.hpp"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelk {

std::string system_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not live in `buffer`.
  return ::strerror_r(error_number, buffer, sizeof buffer);
}

Status write_fully(int fd, std::string_view head, std::string_view tail) {
  while (!head.empty() || !tail.empty()) {
    iovec parts[2] = {{const_cast<char*>(head.data()), head.size()},
                      {const_cast<char*>(tail.data()), tail.size()}};
    const ssize_t written = ::writev(fd, parts, 2);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Status::failure(system_error_text(errno));
    }
    // A regular file never takes nothing from a non-empty write; don't spin if one does.
    if (written == 0) return Status::failure(system_error_text(EIO));
    const auto done = static_cast<std::size_t>(written);
    const std::size_t from_head = std::min(done, head.size());
    head.remove_prefix(from_head);
    tail.remove_prefix(done - from_head);
  }
  return ok_status();
}

}  // namespace zelk
