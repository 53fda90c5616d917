#pragma once

#include "main/app_states.hpp"
#include "main/router.hpp"

namespace zelk {

// The serial line log and telemetry recording commands.
void install_file_commands(Router& router, AppStates& states, AppHandle& app);

}  // namespace zelk
