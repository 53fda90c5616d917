/*
 * Connects the recording commands to the router: the handlers read their JSON arguments, open the
 * recordings they need through the documents folder, and hand the work to the listing, chunk or
 * export functions. The export and cancel handlers share one ExportControl, which is how a cancel
 * in one family reaches an export running in another. The handlers hold references to the
 * documents folder, the event sink and the dialog chooser, so these must outlive them.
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

template <class T>
Result<Json> failed(const Result<T>& result) {
  return Result<Json>::failure(result.error(), result.error_kind());
}

// at() throws for a missing key and get_ref for a value that is not a string, so this is for keys
// the command declares as ArgType::String. The returned reference points into args.
const std::string& text_arg(const Json& args, const char* key) {
  return args.at(key).get_ref<const std::string&>();
}

Result<OpenRecording> open_named(const DocumentsFolder& documents, const std::string& name) {
  auto folder = recordings_folder(documents);
  if (!folder.ok()) return Result<OpenRecording>::failure(folder.error(), folder.error_kind());
  return open_recording(folder.value(), name);
}

// The files of one drive, in order: a list of one to kMaxDriveParts recording names.
Result<std::vector<OpenRecording>> open_parts(const DocumentsFolder& documents, const Json& names) {
  using Parts = Result<std::vector<OpenRecording>>;
  // The command declares names as ArgType::Any, so its shape is checked here. An empty list must
  // be refused because the export handler names its events after element 0.
  if (!names.is_array() || names.empty() || names.size() > kMaxDriveParts) {
    return Parts::failure("names must list 1 to " + std::to_string(kMaxDriveParts) + " recordings");
  }
  std::vector<OpenRecording> parts;
  for (const Json& name : names) {
    if (!name.is_string()) return Parts::failure("names must list recording names");
    auto part = open_named(documents, name.get<std::string>());
    if (!part.ok()) return Parts::failure(part.error(), part.error_kind());
    // Parts keep the order given. One that fails to open drops the whole list, before any CSV is
    // begun.
    parts.push_back(std::move(part.value()));
  }
  return parts;
}

}  // namespace

Status install_recording_commands(Router& router, const DocumentsFolder& documents,
                                  EventSink& events, SteadyNow now) {
  // Shared ownership, because the handlers live on after this function returns.
  auto control = std::make_shared<ExportControl>();
  // Every add in the list runs before first_failure looks at the results, so one failure does not
  // keep the later commands from being added.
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
                   return read_recording_chunk(recording.value(),
                                               args.at("offset").get<std::uint64_t>());
                 }),
      router.add(
          "export_recording_csv", kRecordingExportFamily,
          {{"names", ArgType::Any}, {"path", ArgType::String}, {"form", ArgType::String}},
          [&documents, &events, control, now = std::move(now)](const Json& args) -> Result<Json> {
            const auto form = csv_form_named(text_arg(args, "form"));
            if (!form) return Result<Json>::failure("Unknown CSV form: " + text_arg(args, "form"));
            auto parts = open_parts(documents, args.at("names"));
            if (!parts.ok()) return failed(parts);
            const std::string name = args.at("names").at(0).get<std::string>();
            const auto tell = [&events, &name](const ExportProgress& p) {
              events.emit(kRecordingExportProgressName,
                          Json{{"name", name},
                               {"bytes_done", p.bytes_done},
                               {"bytes_total", p.bytes_total},
                               {"rows", p.rows}}
                              .dump(),
                          Delivery::Required);
            };
            control->begin();
            auto totals = export_recording_csv(parts.value(), text_arg(args, "path"), *form,
                                               *control, tell, now);
            // Comes before the result is examined, so an export that returns a failure is also
            // matched with its begin().
            control->end();
            if (!totals.ok()) return failed(totals);
            return Json{{"rows", totals.value().rows}, {"skipped", totals.value().skipped}};
          }),
      router.add("cancel_recording_export", kRecordingExportCancelFamily, {},
                 [control](const Json&) -> Result<Json> {
                   control->cancel();
                   // Null is the answer whether or not an export was running.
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
                      // A dismissed dialog is a null answer, not a failure.
                      return chosen.value() ? Json(*chosen.value()) : Json(nullptr);
                    });
}

}  // namespace zelk
