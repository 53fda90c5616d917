#pragma once

#include "main/documents_folder.hpp"
#include "main/log_state.hpp"
#include "main/router.hpp"
#include "main/telemetry_log_state.hpp"

namespace zelk {

// The serial line log and telemetry recording commands.
void install_file_commands(Router& router, LogState& log, TelemetryLogState& telemetry,
                           const DocumentsFolder& documents);

}  // namespace zelk
