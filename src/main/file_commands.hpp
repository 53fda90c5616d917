#pragma once

#include "main/connection/log_state.hpp"
#include "main/documents_folder.hpp"
#include "main/recordings/telemetry_log_state.hpp"
#include "main/router.hpp"

namespace zelk {

// Each file's commands run one at a time, in call order: samples reach a recording in the order
// the page sent them.
inline constexpr const char* kSerialLogFamily = "serial log";
inline constexpr const char* kRecordingFamily = "recording";

// The serial line log and recording commands.
Status install_file_commands(Router& router, LogState& log, TelemetryLogState& recording,
                             const DocumentsFolder& documents);

}  // namespace zelk
