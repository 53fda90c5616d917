/*
 * Saves the page's text by writing a dot file in the target's folder, syncing it and renaming it
 * over the target. The first step to fail decides the error, and what follows it is skipped apart
 * from closing and removing the dot file.
 */
#include "main/text_file_commands.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/errno_text.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// One command thread of its own: a save waits behind nothing else.
constexpr const char* kTextFileFamily = "text file";

Status system_failure(int error) {
  return Status::failure(system_error_text(error), ErrorKind::System);
}

Status write_all(int fd, std::string_view text) {
  // write may take only part of the text: if 4 of 10 bytes go out, the next round offers the other
  // 6. An interrupted call is repeated with the same bytes.
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_failure(errno);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

}  // namespace

Status save_text_file(const fs::path& target, std::string_view text) {
  if (!target.is_absolute() || !target.has_filename()) {
    return Status::failure("Cannot save to " + utf8_lossy(target.native()) +
                           ": not an absolute file path");
  }
  if (text.size() > kMaxSavedTextBytes) return Status::failure("Too much text to save");
  // rename works only within one file system, hence the same folder: /tmp/a.txt saved by process
  // 42 goes through /tmp/.a.txt.42.part.
  const fs::path part = target.parent_path() / ("." + target.filename().string() + "." +
                                                std::to_string(::getpid()) + ".part");
  // O_EXCL fails on a name that already exists. Returning at once leaves that file alone; the
  // unlink below is for a file this call created.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return system_failure(errno);
  UniqueFd file(fd);
  Status written = write_all(file.get(), text);
  // Synced before the rename, so the target's name is not given to data the disk may not hold yet.
  if (written.ok() && ::fsync(file.get()) != 0) written = system_failure(errno);
  file.reset();
  if (written.ok() && ::rename(part.c_str(), target.c_str()) != 0) written = system_failure(errno);
  if (!written.ok()) ::unlink(part.c_str());
  return written;
}

Status install_text_file_commands(Router& router) {
  return router.add(
      "save_text_file", kTextFileFamily, {{"path", ArgType::String}, {"text", ArgType::String}},
      [](const Json& args) -> Result<Json> {
        const Status saved = save_text_file(args.at("path").get<std::string>(),
                                            args.at("text").get_ref<const std::string&>());
        if (!saved.ok()) return Result<Json>::failure(saved.error(), saved.error_kind());
        return Json(nullptr);
      });
}

}  // namespace zelk
