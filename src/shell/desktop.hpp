#pragma once

#include <functional>

#include "base/result.hpp"
#include "main/cloud/cloud_settings.hpp"
#include "shell/bridge_calls.hpp"
#include "shell/event_queue.hpp"

namespace zelk::shell {

struct DesktopSettings {
  bool automation = false;
  CloudSettings cloud;  // feeds both the page's host object and the content policy
};

// Builds the one window with the embedded interface, hands the page's calls to `calls` and
// delivers events and call answers from the queue, and runs the main loop. `on_exit_requested` runs
// on the main thread when the last window goes away, before the loop ends. A failure means the
// application could not be built; its text is the cause.
Result<int> run_desktop(BridgeCalls& calls, EventQueue& events,
                        const std::function<void()>& on_exit_requested,
                        const DesktopSettings& settings);

}  // namespace zelk::shell
