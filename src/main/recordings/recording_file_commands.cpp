/*
 * Adds four commands to the router that rename, trash and show a recording and open the recordings
 * folder. Each handler asks for the folder again on every call instead of keeping a path. Trashing
 * and showing go through recording_path, which checks the name and the file, before the desktop is
 * given a path; renaming leaves those checks to write_label. The handlers hold references to the
 * folder, desktop and recording state, so these must live as long as the commands can run.
 */
#include "main/recordings/recording_file_commands.hpp"

#include <sys/stat.h>

#include <string>
#include <system_error>

#include "main/recordings/recording_commands.hpp"
#include "main/recordings/recording_files.hpp"
#include "main/recordings/recording_labels.hpp"
#include "main/recordings/recording_name.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// A success has no data to give, so it becomes JSON null; a failure keeps both its text and its
// kind.
Result<Json> done(const Status& status) {
  if (!status.ok()) return Result<Json>::failure(status.error(), status.error_kind());
  return Json(nullptr);
}

// The reference points into `args` and lives only as long. A missing key or a non-string value
// throws, so `key` must be one the command declares as a String.
const std::string& text_arg(const Json& args, const char* key) {
  return args.at(key).get_ref<const std::string&>();
}

// The path of the recording `name`, a regular file in the folder by a recording's name.
Result<fs::path> recording_path(const DocumentsFolder& documents, const std::string& name) {
  using Path = Result<fs::path>;
  auto folder = recordings_folder(documents);
  if (!folder.ok()) return folder;
  // Checked before the join, because operator/ drops the folder when the right side is an absolute
  // path.
  if (!is_recording_name(name)) return Path::failure(not_a_recording_text(name));
  const fs::path path = folder.value() / name;
  struct stat info {};
  // lstat looks at a link itself, so a link by a recording's name fails the regular file test
  // below instead of leading to its target.
  if (::lstat(path.c_str(), &info) != 0) return Path::failure("Recording not found: " + name);
  if (!S_ISREG(info.st_mode)) return Path::failure(not_a_recording_text(name));
  return path;
}

}  // namespace

Status install_recording_file_commands(Router& router, const DocumentsFolder& documents,
                                       DesktopFiles& desktop, TelemetryLogState& recording) {
  // The braced list is built in full first, so a failed add does not keep the later ones from
  // being tried.
  return first_failure({
      router.add("rename_recording", kRecordingsFamily,
                 {{"name", ArgType::String}, {"label", ArgType::String}},
                 [&documents](const Json& args) -> Result<Json> {
                   auto folder = recordings_folder(documents);
                   if (!folder.ok())
                     return done(Status::failure(folder.error(), folder.error_kind()));
                   return done(write_label(folder.value(), text_arg(args, "name"),
                                           text_arg(args, "label")));
                 }),
      router.add("trash_recording", kRecordingsFamily, {{"name", ArgType::String}},
                 [&documents, &desktop, &recording](const Json& args) -> Result<Json> {
                   const std::string& name = text_arg(args, "name");
                   auto path = recording_path(documents, name);
                   if (!path.ok()) return done(Status::failure(path.error(), path.error_kind()));
                   // Writing would go on into the trash, and the path shown be gone.
                   if (recording.writes_to(path.value())) {
                     return done(Status::failure(kTrashWhileRecordingText));
                   }
                   // The recording goes first: if that fails, its label is still beside it.
                   if (const Status trashed = desktop.trash(path.value()); !trashed.ok()) {
                     return done(trashed);
                   }
                   // The label goes with it, as it stands: one that cannot be read is moved, not
                   // rewritten, and can be restored with the recording.
                   const fs::path label = path.value().parent_path() / label_file_name(name);
                   std::error_code ec;
                   // A link is not followed here, so even one that points nowhere counts as a
                   // label and is moved.
                   if (fs::symlink_status(label, ec).type() != fs::file_type::not_found && !ec) {
                     return done(desktop.trash(label));
                   }
                   return Json(nullptr);
                 }),
      router.add("show_recording", kRecordingsFamily, {{"name", ArgType::String}},
                 [&documents, &desktop](const Json& args) -> Result<Json> {
                   auto path = recording_path(documents, text_arg(args, "name"));
                   if (!path.ok()) return done(Status::failure(path.error(), path.error_kind()));
                   return done(desktop.show_file(path.value()));
                 }),
      router.add("open_recordings_folder", kRecordingsFamily, {},
                 [&documents, &desktop](const Json&) -> Result<Json> {
                   auto folder = recordings_folder(documents);
                   if (!folder.ok())
                     return done(Status::failure(folder.error(), folder.error_kind()));
                   std::error_code ec;
                   // A folder that already exists is no error, and missing parents are made too.
                   fs::create_directories(folder.value(), ec);
                   if (ec) return done(Status::failure(ec.message(), ErrorKind::System));
                   return done(desktop.open_folder(folder.value()));
                 }),
  });
}

}  // namespace zelk
