#pragma once

#include <optional>
#include <string>

#include "main/documents_folder.hpp"
#include "main/event_sink.hpp"
#include "main/recording_export.hpp"
#include "main/router.hpp"

namespace zelk {

// Reading recordings never waits behind the serial link or a recording's appends. An export
// runs for a while, so it has a thread of its own, and its cancel another, which must not wait
// behind the export it ends.
inline constexpr const char* kRecordingsFamily = "recordings";
inline constexpr const char* kRecordingExportFamily = "recordings export";
inline constexpr const char* kRecordingExportCancelFamily = "recordings export cancel";
// The save dialog holds its thread until the user answers.
inline constexpr const char* kExportDialogFamily = "export dialog";

// The files one drive can be made of: a drive split by unplugs is a handful of parts.
inline constexpr std::size_t kMaxDriveParts = 64;

// list_recordings -> [entry]; read_recording {name, offset} -> chunk;
// export_recording_csv {names, path, form} -> {rows, skipped}, with recording-export-progress
// events named by the first part; the form is "every_reading" or "one_row_per_second";
// cancel_recording_export. All of them reach only the recordings folder under Documents.
Status install_recording_commands(Router& router, const DocumentsFolder& documents,
                                  EventSink& events,
                                  SteadyNow now = std::chrono::steady_clock::now);

// Asks the user where to save a file.
class SaveFileChooser {
 public:
  virtual ~SaveFileChooser() = default;
  // The chosen full path, or nullopt when the user cancels.
  virtual Result<std::optional<std::string>> choose(const std::string& suggested_name) = 0;
};

// choose_export_file {suggested_name} -> path or null.
Status install_export_dialog_command(Router& router, SaveFileChooser& chooser);

}  // namespace zelk
