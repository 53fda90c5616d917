/*
 * Registers the command that checks a title and body, passes them to the notifier and answers null
 * or its failure. The notifier is held by reference, so it must outlive the handler.
 */
#include "main/window/notification_commands.hpp"

namespace zelk {

Status install_notification_commands(Router& router, DesktopNotifier& notifier) {
  return router.add(
      "send_notification", kWindowThreadFamily,
      {{"title", ArgType::String}, {"body", ArgType::String}},
      [&notifier](const Json& args) -> Result<Json> {
        const auto& title = args["title"].get_ref<const std::string&>();
        const auto& body = args["body"].get_ref<const std::string&>();
        if (title.empty()) return Result<Json>::failure("A notification needs a title.");
        // size() counts bytes, not characters. A title of 256 bytes passes and one of 257 fails;
        // an empty body is allowed.
        if (title.size() > kNotificationTitleLimit || body.size() > kNotificationBodyLimit) {
          return Result<Json>::failure("The notification is too long.");
        }
        return null_or_failure(notifier.notify(title, body));
      });
}

}  // namespace zelk
