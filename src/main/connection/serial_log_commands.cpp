/*
 * Puts starting and stopping the serial line log on the router, both acting on the same LogState.
 */
#include "main/connection/serial_log_commands.hpp"

namespace zelk {

Status install_serial_log_commands(Router& router, LogState& log,
                                   const DocumentsFolder& documents) {
  return first_failure({
      router.add("start_serial_log", kSerialLogFamily, {},
                 [&log, &documents](const Json&) -> Result<Json> {
                   return text_or_failure(log.start(documents));
                 }),
      router.add("stop_serial_log", kSerialLogFamily, {},
                 [&log](const Json&) -> Result<Json> {
                   // The answer is null whether or not a log was open, so a repeated stop is no
                   // error.
                   log.stop();
                   return Json(nullptr);
                 }),
  });
}

}  // namespace zelk
