#pragma once

#include <filesystem>

#include "base/result.hpp"
#include "main/files/documents_folder.hpp"
#include "main/recordings/telemetry_log_state.hpp"
#include "main/router.hpp"

namespace zelk {

// What the desktop does with files on a person's behalf.
class DesktopFiles {
 public:
  virtual ~DesktopFiles() = default;
  // Moves the file to the desktop's trash, from where the person can restore it.
  virtual Status trash(const std::filesystem::path& file) = 0;
  // Opens the folder in the file manager.
  virtual Status open_folder(const std::filesystem::path& folder) = 0;
  // Shows the file selected in its folder in the file manager (or the folder, where the file
  // manager cannot select it).
  virtual Status show_file(const std::filesystem::path& file) = 0;
};

// What a person does with recordings, each by a recording's name only, inside the recordings
// folder: rename_recording {name, label} keeps a label beside the file (an empty one removes
// it); trash_recording {name} moves it and its label to the trash; show_recording {name} shows it
// in the file manager; open_recordings_folder opens the folder (made first if not there yet).
// The recording being written is never trashed.
Status install_recording_file_commands(Router& router, const DocumentsFolder& documents,
                                       DesktopFiles& desktop, TelemetryLogState& recording);

inline constexpr const char* kTrashWhileRecordingText =
    "This recording is being written: stop recording to delete it";

}  // namespace zelk
