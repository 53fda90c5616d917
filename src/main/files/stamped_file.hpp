#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "main/files/documents_folder.hpp"

namespace zelk {

// A newly created, empty file opened for writing, and its full path as shown to the user.
struct StampedFile {
  UniqueFd fd;
  std::string display_path;
  // The path itself, which need not be UTF-8: what a caller that removes the file again uses.
  std::filesystem::path path;
};

// Creates Documents / `folder` / "zelk-obd-" + nanoseconds of `now` since the epoch +
// `extension`: missing folders with mode 0777 and the file exclusively with mode 0666, both
// reduced by the umask. Fails with "unknown path", a clock-before-epoch text, or the system's
// description of the failed folder or file creation.
Result<StampedFile> create_stamped_file(const DocumentsFolder& documents, std::string_view folder,
                                        std::string_view extension,
                                        std::chrono::system_clock::time_point now);

inline constexpr const char* kClockBeforeEpochText = "The system clock is set before 1970";

}  // namespace zelk
