#include "shell/desktop_notifier.hpp"

#include <gio/gio.h>

#include "shell/app_identity.hpp"

namespace zelk::shell {
namespace {

constexpr const char* kUnavailable = "Desktop notifications are not available: ";
// One alarm notification at a time: a newer one replaces the one still shown.
constexpr const char* kNotificationId = "alarm";

}  // namespace

GtkDesktopNotifier::~GtkDesktopNotifier() {
  if (application_ != nullptr) g_object_unref(application_);
}

Status GtkDesktopNotifier::ensure_registered() {
  if (application_ != nullptr) return ok_status();
  if (!unavailable_.empty()) return Status::failure(unavailable_);
  GApplication* application = g_application_new(kApplicationId, G_APPLICATION_NON_UNIQUE);
  GError* error = nullptr;
  if (g_application_register(application, nullptr, &error) == FALSE) {
    unavailable_ =
        std::string(kUnavailable) +
        (error != nullptr && error->message != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
  } else if (g_application_get_dbus_connection(application) == nullptr) {
    // Without a session bus the application registers all the same, and every notification
    // would vanish without a word.
    unavailable_ = std::string(kUnavailable) + "no session bus";
  }
  if (!unavailable_.empty()) {
    g_object_unref(application);
    return Status::failure(unavailable_);
  }
  application_ = application;
  return ok_status();
}

Status GtkDesktopNotifier::notify(const std::string& title, const std::string& body) {
  Status registered = ensure_registered();
  if (!registered.ok()) return registered;
  GNotification* notification = g_notification_new(title.c_str());
  g_notification_set_body(notification, body.c_str());
  g_notification_set_priority(notification, G_NOTIFICATION_PRIORITY_HIGH);
  g_application_send_notification(application_, kNotificationId, notification);
  g_object_unref(notification);
  return ok_status();
}

}  // namespace zelk::shell
