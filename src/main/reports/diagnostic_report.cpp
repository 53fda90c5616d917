/*
 * Saves a diagnostic report as a JSON file and an HTML file, and offers this as a router command.
 * `write_new` creates and fills one file and removes it if the writing fails;
 * `save_diagnostic_report` calls it twice and takes the first file back when the second fails.
 */
#include "main/reports/diagnostic_report.hpp"

#include <unistd.h>

#include "main/files/file_write.hpp"
#include "main/files/stamped_file.hpp"

namespace zelk {
namespace {

Result<StampedFile> write_new(const DocumentsFolder& documents, std::string_view extension,
                              std::string_view text, std::chrono::system_clock::time_point now) {
  auto file = create_stamped_file(documents, kReportsFolder, extension, now);
  if (!file.ok()) return file;
  // The file already exists at this point, so a failed write has to unlink it or a partial report
  // would stay in the folder.
  const Status written = append_whole(file.value().fd.get(), text, {});
  if (!written.ok()) {
    ::unlink(file.value().path.c_str());
    return Result<StampedFile>::failure("Cannot write the report: " + written.error(),
                                        ErrorKind::System);
  }
  return file;
}

}  // namespace

Result<SavedReport> save_diagnostic_report(const DocumentsFolder& documents, std::string_view json,
                                           std::string_view html,
                                           std::chrono::system_clock::time_point now) {
  // Both sizes are tested before anything is created. Exactly 4194304 bytes still passes.
  if (json.size() > kLongestReport || html.size() > kLongestReport) {
    return Result<SavedReport>::failure("The report is too large to save");
  }
  auto json_file = write_new(documents, ".json", json, now);
  if (!json_file.ok())
    return Result<SavedReport>::failure(json_file.error(), json_file.error_kind());
  // The same `now` goes to both calls, since the time is what the two names have in common;
  // reading the clock again would give the files different stems.
  auto html_file = write_new(documents, ".html", html, now);
  if (!html_file.ok()) {
    ::unlink(json_file.value().path.c_str());
    return Result<SavedReport>::failure(html_file.error(), html_file.error_kind());
  }
  return SavedReport{std::move(json_file.value().display_path),
                     std::move(html_file.value().display_path)};
}

Status install_report_commands(Router& router, const DocumentsFolder& documents) {
  // The handler keeps a reference to `documents`, which has to outlive the router.
  return router.add(
      "save_diagnostic_report", kDiagnosticReportFamily,
      {{"report", ArgType::JsonText}, {"html", ArgType::String}},
      [&documents](const Json& args) -> Result<Json> {
        // `report` is declared as `JsonText`, so it arrives as a string holding the JSON and is
        // written as it is, without a tree being built here.
        auto saved = save_diagnostic_report(
            documents, args.at("report").get_ref<const std::string&>(),
            args.at("html").get_ref<const std::string&>(), std::chrono::system_clock::now());
        if (!saved.ok()) return Result<Json>::failure(saved.error(), saved.error_kind());
        return Json{{"json", saved.value().json_path}, {"html", saved.value().html_path}};
      });
}

}  // namespace zelk
