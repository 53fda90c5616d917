#include "main/recording_commands.hpp"

#include <cstdint>
#include <memory>
#include <utility>

#include "main/event_names.hpp"
#include "main/log_state.hpp"
#include "main/recording_chunk.hpp"
#include "main/recording_files.hpp"
#include "main/recording_listing.hpp"

namespace zelk {
namespace {

template <class T>
Result<Json> failed(const Result<T>& result) {
  return Result<Json>::failure(result.error(), result.error_kind());
}

const std::string& text_arg(const Json& args, const char* key) {
  return args.at(key).get_ref<const std::string&>();
}

Result<OpenRecording> open_named(const DocumentsFolder& documents, const std::string& name) {
  auto folder = recordings_folder(documents);
  if (!folder.ok()) return Result<OpenRecording>::failure(folder.error(), folder.error_kind());
  return open_recording(folder.value(), name);
}

namespace fs = std::filesystem;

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

}  // namespace

Status install_recording_commands(Router& router, const DocumentsFolder& documents,
                                  EventSink& events, ExportTargets& targets, SteadyNow now) {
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
                   return read_recording_chunk(recording.value(),
                                               args.at("offset").get<std::uint64_t>());
                 }),
      router.add("export_recording_csv", kRecordingExportFamily,
                 {{"name", ArgType::String}, {"token", ArgType::String}},
                 [&documents, &events, &targets, control,
                  now = std::move(now)](const Json& args) -> Result<Json> {
                   const std::string& name = text_arg(args, "name");
                   const std::optional<fs::path> target = targets.take(text_arg(args, "token"));
                   if (!target) return Result<Json>::failure(kExportTargetUnknownText);
                   auto recording = open_named(documents, name);
                   if (!recording.ok()) return failed(recording);
                   if (Status refused = check_not_program_folder(documents, *target);
                       !refused.ok()) {
                     return failed(refused);
                   }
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
                   auto totals =
                       export_recording_csv(recording.value(), *target, *control, tell, now);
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
                    {{"suggested_name", ArgType::String}},
                    [&chooser, &targets](const Json& args) -> Result<Json> {
                      auto chosen = chooser.choose(text_arg(args, "suggested_name"));
                      if (!chosen.ok()) return failed(chosen);
                      if (!chosen.value()) return Json(nullptr);
                      const std::string& path = *chosen.value();
                      return Json{{"token", targets.issue(path)}, {"path", path}};
                    });
}

}  // namespace zelk
