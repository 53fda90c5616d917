#pragma once

#include <gio/gio.h>

#include <string>

#include "main/window/notification_commands.hpp"

namespace zelk::shell {

// Notifications through GNotification, from an application object of this program's own id,
// registered with the session bus on the first notification. Used on the window's thread only.
class GtkDesktopNotifier final : public DesktopNotifier {
 public:
  GtkDesktopNotifier() = default;
  ~GtkDesktopNotifier() override;
  GtkDesktopNotifier(const GtkDesktopNotifier&) = delete;
  GtkDesktopNotifier& operator=(const GtkDesktopNotifier&) = delete;

  Status notify(const std::string& title, const std::string& body) override;

 private:
  Status ensure_registered();

  GApplication* application_ = nullptr;
  std::string unavailable_;  // why registering failed; it is not tried again
};

}  // namespace zelk::shell
