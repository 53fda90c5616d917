#pragma once

#include "main/connection/log_state.hpp"
#include "main/files/documents_folder.hpp"
#include "main/router.hpp"

namespace zelk {

// The serial line log's commands run one at a time, in call order.
inline constexpr const char* kSerialLogFamily = "serial log";

// start_serial_log -> path; stop_serial_log.
Status install_serial_log_commands(Router& router, LogState& log, const DocumentsFolder& documents);

}  // namespace zelk
