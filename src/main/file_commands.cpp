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

void install_file_commands(Router& router, AppStates& states, AppHandle& app) {
  router.add("start_serial_log", {}, [&states, &app](const Json&) -> Result<Json> {
    return path_result(states.log.start(app.documents));
  });
  router.add("stop_serial_log", {}, [&states](const Json&) -> Result<Json> {
    states.log.stop();
    return Json(nullptr);
  });
  router.add("start_telemetry_log", {}, [&states, &app](const Json&) -> Result<Json> {
    return path_result(states.telemetry.start(app.documents));
  });
  router.add("append_telemetry_log", {{"sample", ArgType::Any}},
             [&states](const Json& args) -> Result<Json> {
               return nothing(states.telemetry.append(args.at("sample")));
             });
  router.add("stop_telemetry_log", {}, [&states](const Json&) -> Result<Json> {
    states.telemetry.stop();
    return Json(nullptr);
  });
}

}  // namespace zelk
