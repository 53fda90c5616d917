#pragma once

#include "base/result.hpp"
#include "main/event_sink.hpp"
#include "main/router.hpp"

namespace zelk {

// set_page_visibility {state: "visible" | "hidden"}, the page's own visibility state, handed to
// the event sink; in the window-thread family, as it only sets a flag.
Status install_page_visibility_command(Router& router, EventSink& events);

}  // namespace zelk
