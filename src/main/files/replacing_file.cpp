/*
 * Replaces a file by writing a part beside it and renaming that over the target. replace_whole
 * runs the steps in the order they need: clear old parts, create, write, place; a failed step
 * returns early and the destructor removes the part. An exclusive lock on the open part tells one
 * still being written from one left behind.
 */
#include "main/files/replacing_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "base/errno_text.hpp"
#include "main/files/regular_file.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// Tries for a free name beside the target before giving up.
constexpr int kPartNameTries = 100;

constexpr std::string_view kPartPrefix = ".zelk-obd-export-";
constexpr std::string_view kPartSuffix = ".part";

Status system_failure(int error) {
  return Status::failure(system_error_text(error), ErrorKind::System);
}

bool is_part_name(std::string_view name) {
  return name.size() > kPartPrefix.size() + kPartSuffix.size() &&
         name.substr(0, kPartPrefix.size()) == kPartPrefix &&
         name.substr(name.size() - kPartSuffix.size()) == kPartSuffix;
}

}  // namespace

// A non-empty path_ means the part is still on disk under its own name. It is unlinked before the
// descriptor closes, while the lock still holds off remove_abandoned_parts.
ReplacingFile::~ReplacingFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
  fd_.reset();
}

Status ReplacingFile::create_beside(const fs::path& target) {
  static std::atomic<unsigned> serial{0};
  struct stat existing {};
  const bool replaces = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  for (int attempt = 0; attempt < kPartNameTries; ++attempt) {
    const fs::path path =
        target.parent_path() / (std::string(kPartPrefix) + std::to_string(::getpid()) + "-" +
                                std::to_string(++serial) + std::string(kPartSuffix));
    // Starts at 0600 when an old file is replaced, so the part is not open to others before fchmod
    // copies the old bits.
    RegularFile part = open_regular_file(path, O_WRONLY | O_CREAT | O_EXCL, replaces ? 0600 : 0666);
    if (part.error == EEXIST) continue;
    if (!part.ok()) {
      return Status::failure(open_error_text(part.error), ErrorKind::System);
    }
    fd_ = std::move(part.fd);
    // Stored before locking, so the destructor removes the part if a later step fails.
    path_ = path;
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) return system_failure(errno);
    // The mask drops the file type: 0100640 gives 0640. Unlike the mode given to open, fchmod's is
    // not reduced by the umask.
    if (replaces && ::fchmod(fd_.get(), existing.st_mode & 07777) != 0) {
      return system_failure(errno);
    }
    return ok_status();
  }
  return system_failure(EEXIST);
}

Status ReplacingFile::write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd_.get(), text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_failure(errno);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

Status ReplacingFile::place_as(const fs::path& target) {
  if (::fsync(fd_.get()) != 0) return system_failure(errno);
  // Renamed while still locked, so no other writer takes it for an abandoned part.
  if (::rename(path_.c_str(), target.c_str()) != 0) return system_failure(errno);
  // The part's name is gone after the rename; an empty path_ leaves the destructor nothing to
  // unlink.
  path_.clear();
  fd_.reset();
  return ok_status();
}

void remove_abandoned_parts(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_part_name(entry->d_name)) continue;
    const RegularFile part = open_regular_file_at(dir_fd, entry->d_name, O_RDONLY);
    // An flock lock belongs to the open file, not the process, so a part that another thread here
    // is writing refuses it too; LOCK_NB passes over such a part without waiting.
    if (part.ok() && ::flock(part.fd.get(), LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(dir_fd, entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

Status replace_whole(const fs::path& target, std::string_view text) {
  remove_abandoned_parts(target.parent_path());
  ReplacingFile file;
  if (Status created = file.create_beside(target); !created.ok()) return created;
  if (Status written = file.write(text); !written.ok()) return written;
  return file.place_as(target);
}

}  // namespace zelk
