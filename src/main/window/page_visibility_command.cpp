/*
 * Registers the command that turns the page's state text into the event sink's flag: "hidden" sets
 * it true, "visible" false. Other text, "Hidden" included, fails before the sink is touched. The
 * sink is held by reference and must outlive the handler.
 */
#include "main/window/page_visibility_command.hpp"

#include <string>

namespace zelk {

Status install_page_visibility_command(Router& router, EventSink& events) {
  return router.add("set_page_visibility", kWindowThreadFamily, {{"state", ArgType::String}},
                    [&events](const Json& args) -> Result<Json> {
                      const auto& state = args["state"].get_ref<const std::string&>();
                      if (state != "visible" && state != "hidden") {
                        return Result<Json>::failure("Unknown page visibility: " + state);
                      }
                      events.set_page_hidden(state == "hidden");
                      return Json(nullptr);
                    });
}

}  // namespace zelk
