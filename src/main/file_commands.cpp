/*
 * Connects the page's log and recording commands to the objects that own the files. Each handler
 * calls its captured object and turns the outcome into a bridge result: a start answers with the
 * path as a JSON string, an append or a stop with JSON null. The handlers capture by reference, so
 * the log, recording and documents objects must outlive the router's use of them.
 */
#include "main/file_commands.hpp"

namespace zelk {
namespace {

Result<Json> path_result(Result<std::string> path) {
  if (!path.ok()) return Result<Json>::failure(path.error());
  return Json(std::move(path.value()));
}

Result<Json> nothing(const Status& status) {
  if (!status.ok()) return Result<Json>::failure(status.error());
  return Json(nullptr);
}

}  // namespace

Status install_file_commands(Router& router, LogState& log, TelemetryLogState& recording,
                             const DocumentsFolder& documents) {
  return first_failure({
      router.add("start_serial_log", kSerialLogFamily, {},
                 [&log, &documents](const Json&) -> Result<Json> {
                   return path_result(log.start(documents));
                 }),
      router.add("stop_serial_log", kSerialLogFamily, {},
                 [&log](const Json&) -> Result<Json> {
                   log.stop();
                   return Json(nullptr);
                 }),
      router.add("start_telemetry_log", kRecordingFamily, {},
                 [&recording, &documents](const Json&) -> Result<Json> {
                   return path_result(recording.start(documents));
                 }),
      router.add("append_telemetry_log", kRecordingFamily, {{"sample", ArgType::JsonText}},
                 [&recording](const Json& args) -> Result<Json> {
                   // The sample is a string that itself holds JSON text, handed on by reference
                   // without a copy or a parse here. The lookup throws if it is missing or not a
                   // string.
                   return nothing(
                       recording.append_text(args.at("sample").get_ref<const std::string&>()));
                 }),
      router.add("stop_telemetry_log", kRecordingFamily, {},
                 [&recording](const Json&) -> Result<Json> {
                   recording.stop();
                   return Json(nullptr);
                 }),
  });
}

}  // namespace zelk
