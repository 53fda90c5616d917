#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "main/router.hpp"
#include "shell/call_lanes.hpp"
#include "shell/event_queue.hpp"

namespace zelk::shell {

// What a call gets when its family already has too much waiting.
inline constexpr const char* kBridgeBusyText = "The backend is busy; try again in a moment";

// Takes the page's calls on the window's thread and runs each command on its family's own
// thread, so nothing that waits (a port, a reader thread, a file, the secret store) holds up the
// window. A settled call's reply goes back through the event queue, the same hop events take.
// Commands of the window-thread family run right here instead and are answered at once.
class BridgeCalls {
 public:
  BridgeCalls(const Router& router, EventQueue& answers);

  // The reply at once when no command has to run (a malformed message, an unknown command, a
  // busy family) or the command ran on this thread; otherwise nullopt, and the reply reaches the
  // event queue under `ticket` once the command has settled.
  std::optional<std::string> take(std::uint64_t ticket, std::string message);

  // Takes no more calls and waits until every call already taken has been answered.
  void stop() { lanes_.stop(); }

 private:
  const Router& router_;
  EventQueue& answers_;
  CallLanes lanes_;  // last: its threads end before the rest goes
};

}  // namespace zelk::shell
