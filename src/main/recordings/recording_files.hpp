#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "main/files/documents_folder.hpp"

namespace zelk {

// Documents / "ZelkOBD Recordings", or "unknown path".
Result<std::filesystem::path> recordings_folder(const DocumentsFolder& documents);

// A recording opened for reading, and its size when it was opened.
struct OpenRecording {
  UniqueFd fd;
  std::uint64_t size;
};

// Opens the recording `name` inside `folder` for reading. Only a bare recording name is taken
// ("Not a recording: " + name otherwise), and only a regular file: a link by that name is not
// followed, so nothing outside the folder is reached through it. A missing file gives
// "Recording not found: " + name; other failures the system's text.
Result<OpenRecording> open_recording(const std::filesystem::path& folder, std::string_view name);

}  // namespace zelk
