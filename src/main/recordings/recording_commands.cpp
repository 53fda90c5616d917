/*
 * Registers the commands with which the page lists, reads and exports recordings, and the one that
 * opens the save dialog. Handlers turn JSON arguments into calls on the recordings folder and pass
 * a failure on with its text and kind. An export takes two commands: choose_export_file issues a
 * token for the path the user picked, and export_recording_csv takes that token instead of a path.
 * The export and its cancel share one ExportControl, and the two listing commands share one
 * RecordingList. The objects captured by reference must outlive the handlers.
 */
#include "main/recordings/recording_commands.hpp"

#include <cstdint>
#include <memory>
#include <utility>

#include "main/connection/log_state.hpp"
#include "main/event_names.hpp"
#include "main/exports/export_dialog_title.hpp"
#include "main/recordings/recording_chunk.hpp"
#include "main/recordings/recording_files.hpp"
#include "main/recordings/recording_listing.hpp"
#include "main/recordings/suggested_file_name.hpp"

namespace zelk {
namespace {

// Meant only for a result that failed: carries its error text and kind over to the Json result a
// handler returns.
template <class T>
Result<Json> failed(const Result<T>& result) {
  return Result<Json>::failure(result.error(), result.error_kind());
}

// Returns a reference into `args`, so it lives no longer than they do. `at` and `get_ref` throw on
// a missing key or another type; the keys asked for here are all declared ArgType::String where
// their command is added.
const std::string& text_arg(const Json& args, const char* key) {
  return args.at(key).get_ref<const std::string&>();
}

Result<OpenRecording> open_named(const DocumentsFolder& documents, const std::string& name) {
  auto folder = recordings_folder(documents);
  if (!folder.ok()) return Result<OpenRecording>::failure(folder.error(), folder.error_kind());
  return open_recording(folder.value(), name);
}

namespace fs = std::filesystem;

// Resolves links and dot segments before comparing, so two spellings of one folder match.
// weakly_canonical accepts a path whose last parts do not exist yet; with an error code it returns
// an empty path rather than throwing.
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ignored;
  return fs::weakly_canonical(a, ignored) == fs::weakly_canonical(b, ignored);
}

// The program's own folders hold what it records: an export never replaces a file there.
Status check_not_program_folder(const DocumentsFolder& documents, const fs::path& target) {
  const fs::path parent = target.parent_path();
  if (auto recordings = recordings_folder(documents);
      recordings.ok() && same_folder(parent, recordings.value())) {
    return Status::failure(kExportIntoRecordingsText);
  }
  if (auto located = documents.locate();
      located.ok() && same_folder(parent, located.value() / kLogFolderName)) {
    return Status::failure(kExportIntoLogsText);
  }
  return ok_status();
}

// The files of one drive, in order: a list of one to kMaxDriveParts recording names.
Result<std::vector<OpenRecording>> open_parts(const DocumentsFolder& documents, const Json& names) {
  using Parts = Result<std::vector<OpenRecording>>;
  // `names` is declared ArgType::Any, so its shape is checked here. A list that passes has at
  // least one entry, which the export handler relies on when it names its events after the first.
  if (!names.is_array() || names.empty() || names.size() > kMaxDriveParts) {
    return Parts::failure("names must list 1 to " + std::to_string(kMaxDriveParts) + " recordings");
  }
  std::vector<OpenRecording> parts;
  for (const Json& name : names) {
    if (!name.is_string()) return Parts::failure("names must list recording names");
    auto part = open_named(documents, name.get<std::string>());
    // One part that cannot be opened fails the whole list, so a drive is not exported with a gap
    // in it.
    if (!part.ok()) return Parts::failure(part.error(), part.error_kind());
    parts.push_back(std::move(part.value()));
  }
  return parts;
}

}  // namespace

Result<fs::path> take_chosen_target(ExportTargets& targets, const DocumentsFolder& documents,
                                    std::string_view token) {
  // The token is spent here, before the folder check: after a refusal the user has to choose a
  // file again.
  const std::optional<fs::path> target = targets.take(token);
  if (!target) return Result<fs::path>::failure(kExportTargetUnknownText);
  if (Status refused = check_not_program_folder(documents, *target); !refused.ok()) {
    return Result<fs::path>::failure(refused.error(), refused.error_kind());
  }
  return *target;
}

Status install_recording_commands(Router& router, const DocumentsFolder& documents,
                                  EventSink& events, ExportTargets& targets, SteadyNow now) {
  // Held by shared_ptr because the handlers outlive this call: the export and cancel handlers each
  // keep a copy, so both act on the same flags.
  auto control = std::make_shared<ExportControl>();
  // What was read of each recording, kept while the program runs.
  auto listing = std::make_shared<RecordingList>();
  // The braced list runs every add before first_failure looks at the results, so a command that is
  // refused does not stop the later ones from being added.
  return first_failure({
      router.add("list_recordings", kRecordingsFamily, {},
                 [&documents, listing](const Json&) -> Result<Json> {
                   auto folder = recordings_folder(documents);
                   if (!folder.ok()) return failed(folder);
                   return listing->list(folder.value());
                 }),
      router.add("list_recording_page", kRecordingsFamily,
                 {{"offset", ArgType::Size}, {"limit", ArgType::Size}},
                 [&documents, listing](const Json& args) -> Result<Json> {
                   auto folder = recordings_folder(documents);
                   if (!folder.ok()) return failed(folder);
                   return listing->page(folder.value(), args.at("offset").get<std::uint64_t>(),
                                        args.at("limit").get<std::uint64_t>());
                 }),
      router.add("read_recording", kRecordingsFamily,
                 {{"name", ArgType::String}, {"offset", ArgType::Size}},
                 [&documents](const Json& args) -> Result<Json> {
                   auto recording = open_named(documents, text_arg(args, "name"));
                   if (!recording.ok()) return failed(recording);
                   return read_recording_chunk(recording.value(),
                                               args.at("offset").get<std::uint64_t>());
                 }),
      router.add("export_recording_csv", kRecordingExportFamily,
                 {{"names", ArgType::Any}, {"token", ArgType::String}, {"form", ArgType::String}},
                 [&documents, &events, &targets, control,
                  now = std::move(now)](const Json& args) -> Result<Json> {
                   // Checked before the token is taken, so an unknown form does not cost the user
                   // the chosen file.
                   const auto form = csv_form_named(text_arg(args, "form"));
                   if (!form)
                     return Result<Json>::failure("Unknown CSV form: " + text_arg(args, "form"));
                   auto target = take_chosen_target(targets, documents, text_arg(args, "token"));
                   if (!target.ok()) return failed(target);
                   auto parts = open_parts(documents, args.at("names"));
                   if (!parts.ok()) return failed(parts);
                   // open_parts has already shown that `names` is a non-empty array of strings, so
                   // neither `at(0)` nor `get` can throw here.
                   const std::string name = args.at("names").at(0).get<std::string>();
                   // Captures `name` by reference, which holds because export_recording_csv calls
                   // it only while this handler is still running.
                   const auto tell = [&events, &name](const ExportProgress& p) {
                     events.emit(kRecordingExportProgressName,
                                 Json{{"name", name},
                                      {"bytes_done", p.bytes_done},
                                      {"bytes_total", p.bytes_total},
                                      {"rows", p.rows}}
                                     .dump(),
                                 Delivery::Required);
                   };
                   // Begins only once the checks above have passed, so their early returns leave
                   // no export marked as running. A cancel that arrives before this point has no
                   // effect.
                   control->begin();
                   auto totals = export_recording_csv(parts.value(), target.value(), *form,
                                                      *control, tell, now);
                   // Comes before the result is examined, so a failed or cancelled export is also
                   // marked as ended.
                   control->end();
                   if (!totals.ok()) return failed(totals);
                   return Json{{"rows", totals.value().rows}, {"skipped", totals.value().skipped}};
                 }),
      router.add("cancel_recording_export", kRecordingExportCancelFamily, {},
                 [control](const Json&) -> Result<Json> {
                   control->cancel();
                   return Json(nullptr);
                 }),
  });
}

Status install_export_dialog_command(Router& router, SaveFileChooser& chooser,
                                     ExportTargets& targets) {
  return router.add("choose_export_file", kExportDialogFamily,
                    {{"suggested_name", ArgType::String}, {"kind", ArgType::String}},
                    [&chooser, &targets](const Json& args) -> Result<Json> {
                      // The page's text is only a suggestion: the dialog offers a plain name.
                      auto chosen =
                          chooser.choose(plain_file_name(text_arg(args, "suggested_name")),
                                         export_dialog_title(text_arg(args, "kind")));
                      if (!chosen.ok()) return failed(chosen);
                      // Two layers: a failed result means the dialog did not work, an empty
                      // optional that the user cancelled. Cancelling is no error, so the page gets
                      // null and no token is issued.
                      if (!chosen.value()) return Json(nullptr);
                      const std::string& path = *chosen.value();
                      return Json{{"token", targets.issue(path)}, {"path", path}};
                    });
}

}  // namespace zelk
