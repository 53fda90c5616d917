#pragma once

#include <cstddef>
#include <string>

#include "base/result.hpp"
#include "main/router.hpp"

namespace zelk {

// The desktop's notifications, as the alarm announcements need them: one title and one body.
class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // Fails with a text that says why when the desktop offers no notifications.
  virtual Status notify(const std::string& title, const std::string& body) = 0;
};

// A notification is a line and a sentence; anything far beyond that is not one.
inline constexpr std::size_t kNotificationTitleLimit = 256;
inline constexpr std::size_t kNotificationBodyLimit = 1024;

// send_notification {title, body}, in the window-thread family: the desktop's application
// object belongs to that thread.
Status install_notification_commands(Router& router, DesktopNotifier& notifier);

}  // namespace zelk
