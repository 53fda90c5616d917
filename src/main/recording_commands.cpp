/*
 * Connects the recording commands to the code that lists, reads and exports recordings,
 * translating JSON arguments and results on the way. Handlers that take a name first resolve the
 * recordings folder and open the file there, and any failure goes back with its text and kind.
 * Export and cancel run in separate families and meet in one shared control object. The references
 * captured here must outlive the router's handlers.
 */
#include "main/recording_commands.hpp"

#include <cstdint>
#include <memory>
#include <utility>

#include "main/event_names.hpp"
#include "main/recording_chunk.hpp"
#include "main/recording_files.hpp"
#include "main/recording_listing.hpp"

namespace zelk {
namespace {

// Carries an error over to the JSON result type, keeping its kind; call it only on a failed
// result.
template <class T>
Result<Json> failed(const Result<T>& result) {
  return Result<Json>::failure(result.error(), result.error_kind());
}

// The reference points into `args`, so it is valid no longer than they are.
const std::string& text_arg(const Json& args, const char* key) {
  return args.at(key).get_ref<const std::string&>();
}

Result<OpenRecording> open_named(const DocumentsFolder& documents, const std::string& name) {
  auto folder = recordings_folder(documents);
  if (!folder.ok()) return Result<OpenRecording>::failure(folder.error(), folder.error_kind());
  return open_recording(folder.value(), name);
}

}  // namespace

Status install_recording_commands(Router& router, const DocumentsFolder& documents,
                                  EventSink& events, SteadyNow now) {
  // Shared ownership keeps the control alive for both the export and the cancel handler after this
  // function returns.
  auto control = std::make_shared<ExportControl>();
  return first_failure({
      router.add("list_recordings", kRecordingsFamily, {},
                 [&documents](const Json&) -> Result<Json> {
                   auto folder = recordings_folder(documents);
                   if (!folder.ok()) return failed(folder);
                   return list_recordings(folder.value());
                 }),
      router.add("read_recording", kRecordingsFamily,
                 {{"name", ArgType::String}, {"offset", ArgType::Size}},
                 [&documents](const Json& args) -> Result<Json> {
                   auto recording = open_named(documents, text_arg(args, "name"));
                   if (!recording.ok()) return failed(recording);
                   // The recording is opened anew for each chunk, so no descriptor stays open
                   // between calls; the page's offset is the only position kept.
                   return read_recording_chunk(recording.value(),
                                               args.at("offset").get<std::uint64_t>());
                 }),
      router.add(
          "export_recording_csv", kRecordingExportFamily,
          {{"name", ArgType::String}, {"path", ArgType::String}},
          [&documents, &events, control, now = std::move(now)](const Json& args) -> Result<Json> {
            const std::string& name = text_arg(args, "name");
            auto recording = open_named(documents, name);
            if (!recording.ok()) return failed(recording);
            // `name` is captured by reference, which works because `tell` is used only during this
            // handler call.
            const auto tell = [&events, &name](const ExportProgress& p) {
              events.emit(kRecordingExportProgressName,
                          Json{{"name", name},
                               {"bytes_done", p.bytes_done},
                               {"bytes_total", p.bytes_total},
                               {"rows", p.rows}}
                              .dump(),
                          Delivery::Required);
            };
            // Begun only once the recording is open, so a cancel that arrives earlier has no
            // effect on this export.
            control->begin();
            auto totals = export_recording_csv(recording.value(), text_arg(args, "path"), *control,
                                               tell, now);
            // Ended before the result is looked at, so a returned failure also leaves the control
            // idle for the next export.
            control->end();
            if (!totals.ok()) return failed(totals);
            return Json{{"rows", totals.value().rows}, {"skipped", totals.value().skipped}};
          }),
      router.add("cancel_recording_export", kRecordingExportCancelFamily, {},
                 [control](const Json&) -> Result<Json> {
                   // Sets the request and answers at once; the export ends later, with its own
                   // failure result.
                   control->cancel();
                   return Json(nullptr);
                 }),
  });
}

Status install_export_dialog_command(Router& router, SaveFileChooser& chooser) {
  return router.add("choose_export_file", kExportDialogFamily,
                    {{"suggested_name", ArgType::String}},
                    [&chooser](const Json& args) -> Result<Json> {
                      auto chosen = chooser.choose(text_arg(args, "suggested_name"));
                      if (!chosen.ok()) return failed(chosen);
                      // Two layers are unwrapped: the outer result tells whether the dialog
                      // worked, the inner optional whether a path was chosen. Cancelling the
                      // dialog is therefore a success with null.
                      return chosen.value() ? Json(*chosen.value()) : Json(nullptr);
                    });
}

}  // namespace zelk
