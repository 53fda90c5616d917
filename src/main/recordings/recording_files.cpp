/*
 * Locates the recordings folder and opens a recording in it by name. The name is checked before a
 * path is built from it, and the error of the open then decides which text the caller gets.
 */
#include "main/recordings/recording_files.hpp"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "base/errno_text.hpp"
#include "main/files/regular_file.hpp"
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
  RegularFile file = open_regular_file(path, O_RDONLY);
  // ENOTDIR means that something on the way to the file is not a directory, so the recording
  // cannot be there either.
  if (file.error == ENOENT || file.error == ENOTDIR) {
    return Opened::failure("Recording not found: " + std::string(name));
  }
  if (file.error == kNotRegularFile) return Opened::failure(not_a_recording_text(name));
  if (!file.ok()) return Opened::failure(system_error_text(file.error), ErrorKind::System);
  // The descriptor moves into the result, which owns it from here on.
  return OpenRecording{std::move(file.fd), static_cast<std::uint64_t>(file.info.st_size)};
}

}  // namespace zelk
