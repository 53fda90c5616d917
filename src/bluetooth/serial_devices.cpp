/*
 * Asks BlueZ over D-Bus for all its objects in one call and reduces the reply to the state of
 * Bluetooth and the paired devices with a serial port. BluezDirectory::list finds the system bus
 * address and hands it to list_bluez, which opens its own connection, then walks and filters the
 * objects. A failure before that walk returns the default listing: Absent, with no devices.
 */
#include "bluetooth/serial_devices.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>

namespace zelk::bluetooth {
namespace {

// BlueZ answers at once or not at all; the picker must not hang on a stuck daemon.
constexpr int kCallTimeoutMs = 2000;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Empty when the property is missing or not a string. The text is copied because "&s" only borrows
// it from the variant.
std::string string_of(GVariant* properties, const char* name) {
  const gchar* text = nullptr;
  return g_variant_lookup(properties, name, "&s", &text) && text ? std::string(text)
                                                                 : std::string();
}

bool flag_of(GVariant* properties, const char* name) {
  gboolean value = FALSE;
  return g_variant_lookup(properties, name, "b", &value) && value;
}

bool offers_serial_port(GVariant* properties) {
  g_autoptr(GVariant) uuids = g_variant_lookup_value(properties, "UUIDs", G_VARIANT_TYPE("as"));
  if (!uuids) return false;
  GVariantIter iter;
  g_variant_iter_init(&iter, uuids);
  const gchar* uuid = nullptr;
  while (g_variant_iter_next(&iter, "&s", &uuid)) {
    // Compared in lower case, since kSerialPortProfile is written that way.
    if (lower(uuid) == kSerialPortProfile) return true;
  }
  return false;
}

}  // namespace

Listing list_bluez(const std::string& bus_address) {
  Listing listing;
  g_autoptr(GDBusConnection) bus = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!bus) return listing;
  // NO_AUTO_START keeps a mere listing from launching BlueZ; when it is not running the call fails
  // and the result is Absent.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.bluez", "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr,
      G_VARIANT_TYPE("(a{oa{sa{sv}}})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
      nullptr);
  if (!reply) return listing;

  bool any_controller = false;
  bool powered = false;
  g_autoptr(GVariant) objects = g_variant_get_child_value(reply, 0);
  GVariantIter object_iter;
  g_variant_iter_init(&object_iter, objects);
  const gchar* path = nullptr;
  GVariant* next = nullptr;
  while (g_variant_iter_next(&object_iter, "{&o@a{sa{sv}}}", &path, &next)) {
    // Takes over the reference that "@" hands out for each entry, so that every `continue` below
    // releases it too; `path` is only borrowed.
    g_autoptr(GVariant) interfaces = next;
    if (g_autoptr(GVariant) adapter =
            g_variant_lookup_value(interfaces, "org.bluez.Adapter1", G_VARIANT_TYPE("a{sv}"))) {
      any_controller = true;
      // One powered controller is enough for On, even if others are off.
      powered = powered || flag_of(adapter, "Powered");
    }
    g_autoptr(GVariant) device =
        g_variant_lookup_value(interfaces, "org.bluez.Device1", G_VARIANT_TYPE("a{sv}"));
    if (!device || !flag_of(device, "Paired") || !offers_serial_port(device)) continue;
    const std::string address = string_of(device, "Address");
    if (address.empty()) continue;
    std::string name = string_of(device, "Alias");
    if (name.empty()) name = string_of(device, "Name");
    listing.devices.push_back({address, name});
  }
  listing.availability = !any_controller ? Availability::Absent
                         : powered       ? Availability::On
                                         : Availability::Off;
  // A device may come before its controller in the reply, so devices are gathered first and
  // dropped here unless a controller is on.
  if (listing.availability != Availability::On) listing.devices.clear();
  return listing;
}

Listing BluezDirectory::list() {
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (!address) return {};
  return list_bluez(address);
}

}  // namespace zelk::bluetooth
