#pragma once

#include <optional>
#include <string>

#include "main/event_sink.hpp"
#include "main/exports/export_targets.hpp"
#include "main/files/documents_folder.hpp"
#include "main/recordings/recording_export.hpp"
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

// list_recordings -> [entry]; list_recording_page {offset, limit} -> {recordings, total}, only
// those entries read; read_recording {name, offset} -> chunk;
// export_recording_csv {names, token, form} -> {rows, skipped}, with recording-export-progress
// events named by the first part, to the file the save dialog gave `token` for, never into the
// recordings or logs folder; the form is "every_reading" or "one_row_per_second";
// cancel_recording_export. They read only the recordings folder under Documents.
Status install_recording_commands(Router& router, const DocumentsFolder& documents,
                                  EventSink& events, ExportTargets& targets,
                                  SteadyNow now = std::chrono::steady_clock::now);

inline constexpr const char* kExportIntoRecordingsText = "Cannot export into the recordings folder";
inline constexpr const char* kExportIntoLogsText = "Cannot export into the logs folder";

// The file the save dialog gave `token` for, which is used up: refused when the token is unknown
// or the file would land in the program's own recordings or logs folder.
Result<std::filesystem::path> take_chosen_target(ExportTargets& targets,
                                                 const DocumentsFolder& documents,
                                                 std::string_view token);

// Asks the user where to save a file.
class SaveFileChooser {
 public:
  virtual ~SaveFileChooser() = default;
  // The chosen full path, or nullopt when the user cancels; `title` heads the dialog.
  virtual Result<std::optional<std::string>> choose(const std::string& suggested_name,
                                                    const std::string& title) = 0;
};

// choose_export_file {suggested_name, kind} -> {token, path} (the path to show, the token to export
// with) or null.
Status install_export_dialog_command(Router& router, SaveFileChooser& chooser,
                                     ExportTargets& targets);

}  // namespace zelk
