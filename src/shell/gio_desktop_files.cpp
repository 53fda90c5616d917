/*
 * Hands paths to the desktop through blocking GIO calls and turns GLib errors into Status values.
 * show_file() first asks the file manager over the session bus to select the file, and falls back
 * to open_folder() on its parent when that gets no reply.
 */
#include "shell/gio_desktop_files.hpp"

#include <gio/gio.h>

#include <string>

namespace zelk::shell {
namespace {

// The file manager answers at once; a missing one must not hold a command thread for long.
constexpr int kShowItemsTimeoutMs = 3000;

// Takes over the error: its message is copied before it is freed, so the caller must not touch it
// afterwards. A null error gives the fallback text.
Status failed(GError* error, const std::string& fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return Status::failure(std::move(text), ErrorKind::System);
}

std::string uri_of(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  std::string text = uri != nullptr ? uri : "";
  g_free(uri);
  g_object_unref(file);
  return text;
}

}  // namespace

Status GioDesktopFiles::trash(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const gboolean trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (!trashed) return failed(error, "The file could not be moved to the trash");
  return ok_status();
}

Status GioDesktopFiles::open_folder(const std::filesystem::path& folder) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri_of(folder).c_str(), nullptr, &error)) {
    return failed(error, "No file manager could open the folder");
  }
  return ok_status();
}

Status GioDesktopFiles::show_file(const std::filesystem::path& file) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus != nullptr) {
    const std::string uri = uri_of(file);
    const gchar* uris[] = {uri.c_str(), nullptr};
    // The call's error is not asked for, because a failure or a timeout after 3000 ms only leads
    // to the folder below.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, nullptr);
    g_object_unref(bus);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return ok_status();
    }
  } else {
    g_error_free(error);
  }
  // No file manager that selects files: its folder, at least.
  return open_folder(file.parent_path());
}

}  // namespace zelk::shell
