#pragma once

#include "main/app_states.hpp"
#include "main/router.hpp"

namespace zelk {

// Registers every backend command on the router; fails when a name is registered twice.
Status install_commands(Router& router, AppStates& states, AppHandle& app);

}  // namespace zelk
