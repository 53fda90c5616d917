#pragma once

#include "main/files/documents_folder.hpp"
#include "main/recordings/telemetry_log_state.hpp"
#include "main/router.hpp"

namespace zelk {

// The recording's commands run one at a time, in call order: samples reach a recording in the
// order the page sent them.
inline constexpr const char* kRecordingFamily = "recording";

// start_telemetry_log -> path; append_telemetry_log {sample}; stop_telemetry_log.
Status install_telemetry_log_commands(Router& router, TelemetryLogState& recording,
                                      const DocumentsFolder& documents);

}  // namespace zelk
