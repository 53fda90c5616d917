/*
 * Gets text to disk in two ways: appending to an open descriptor, where a failed write is undone
 * by shortening the file, and replacing a file through a part, which is removed on failure. Both
 * carry on after short writes and interruptions and return the system's error as a Status.
 */
#include "main/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/errno_text.hpp"
#include "base/unique_fd.hpp"

namespace zelk {
namespace {

// Takes the last `bytes` bytes off the file, which are the caller's own only if nobody else has
// appended since.
void cut_off_last(int fd, std::size_t bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(bytes)) return;
  // Best effort: the caller reports the write's own error either way.
  (void)::ftruncate(fd, info.st_size - static_cast<off_t>(bytes));
}

Status system_failure(int error) {
  return Status::failure(system_error_text(error), ErrorKind::System);
}

Status write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_failure(errno);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

}  // namespace

Status replace_whole(const std::filesystem::path& part, const std::filesystem::path& target,
                     std::string_view text, PartFile mode) {
  const int create = mode == PartFile::Fresh ? O_EXCL : O_TRUNC;
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | create | O_CLOEXEC | O_NOFOLLOW, 0666);
  // Returns before the unlink below: under `Fresh`, a part already there is not this call's to
  // remove.
  if (fd < 0) return system_failure(errno);
  UniqueFd file(fd);
  Status written = write_all(file.get(), text);
  // Synced before the rename, so the contents are on the disk before the target's name points to
  // them.
  if (written.ok() && ::fsync(file.get()) != 0) written = system_failure(errno);
  file.reset();
  if (written.ok() && ::rename(part.c_str(), target.c_str()) != 0) written = system_failure(errno);
  if (!written.ok()) ::unlink(part.c_str());
  return written;
}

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
      if (total > 0) cut_off_last(fd, total);
      return Status::failure(system_error_text(error));
    }
    const auto done = static_cast<std::size_t>(written);
    total += done;
    // One write can end in either piece: with 10 bytes of head and 5 of tail, 12 written take all
    // of the head and 2 of the tail.
    const std::size_t from_head = std::min(done, head.size());
    head.remove_prefix(from_head);
    tail.remove_prefix(done - from_head);
  }
  return ok_status();
}

}  // namespace zelk
