#include "main/recordings/recording_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/errno_text.hpp"
#include "main/recordings/recording_name.hpp"
#include "main/recordings/telemetry_log_state.hpp"

namespace zelk {

Result<std::filesystem::path> recordings_folder(const DocumentsFolder& documents) {
  auto base = documents.locate();
  if (!base.ok()) return Result<std::filesystem::path>::failure(base.error(), base.error_kind());
  return base.value() / kRecordingFolderName;
}

Result<OpenRecording> open_recording(const std::filesystem::path& folder, std::string_view name) {
  using Opened = Result<OpenRecording>;
  if (!is_recording_name(name)) return Opened::failure(not_a_recording_text(name));
  const std::filesystem::path path = folder / std::string(name);
  // Non-blocking, so a pipe put there by that name cannot hold the call up before it is refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      return Opened::failure("Recording not found: " + std::string(name));
    }
    if (error == ELOOP) return Opened::failure(not_a_recording_text(name));
    return Opened::failure(system_error_text(error), ErrorKind::System);
  }
  UniqueFd file(fd);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return Opened::failure(system_error_text(errno), ErrorKind::System);
  }
  if (!S_ISREG(info.st_mode)) return Opened::failure(not_a_recording_text(name));
  return OpenRecording{std::move(file), static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace zelk
