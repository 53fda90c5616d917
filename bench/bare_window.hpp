// A window of our window's size and settings around a web view with no program behind it, for
// the benchmarks that set the web view's own cost beside our window's.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace bench {

constexpr int kWindowWidth = 1440;
constexpr int kWindowHeight = 960;

// Shows a window of our size with its left edge at `x` holding a new web view set as ours is:
// painted without accelerated compositing, its page's language British English whatever the
// process locale (a "C" locale's tag makes the page's Intl formatting throw). `content`, if
// given, carries the page's message handlers.
inline WebKitWebView* bare_window(WebKitUserContentManager* content = nullptr, int x = 0) {
  const gchar* const languages[] = {"en-GB", nullptr};
  webkit_web_context_set_preferred_languages(webkit_web_context_get_default(), languages);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kWindowWidth, kWindowHeight);
  gtk_window_move(GTK_WINDOW(window), x, 0);
  auto* view =
      WEBKIT_WEB_VIEW(content != nullptr ? g_object_new(WEBKIT_TYPE_WEB_VIEW,
                                                        "user-content-manager", content, nullptr)
                                         : webkit_web_view_new());
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  return view;
}

}  // namespace bench
