/*
 * Registers the start, append and stop commands of a recording under one family. The handlers keep
 * references to `recording` and `documents`, so both have to outlive the router.
 */
#include "main/recordings/telemetry_log_commands.hpp"

namespace zelk {

Status install_telemetry_log_commands(Router& router, TelemetryLogState& recording,
                                      const DocumentsFolder& documents) {
  // All three `add` calls run before `first_failure` looks at their results, so one refused name
  // does not keep the others from being registered.
  return first_failure({
      router.add("start_telemetry_log", kRecordingFamily, {},
                 [&recording, &documents](const Json&) -> Result<Json> {
                   return text_or_failure(recording.start(documents));
                 }),
      router.add("append_telemetry_log", kRecordingFamily, {{"sample", ArgType::JsonText}},
                 [&recording](const Json& args) -> Result<Json> {
                   return null_or_failure(
                       recording.append_text(args.at("sample").get_ref<const std::string&>()));
                 }),
      router.add("stop_telemetry_log", kRecordingFamily, {},
                 [&recording](const Json&) -> Result<Json> {
                   // Answers null even when nothing was being recorded.
                   recording.stop();
                   return Json(nullptr);
                 }),
  });
}

}  // namespace zelk
