/*
 * Gathers the backend's commands on one router. The two port queries are defined here, and the
 * other groups come from their own install functions, each given just the state it works on. The
 * handlers keep references to the states and the app handle, so both must outlive the router's use
 * of them.
 */
#include "main/commands.hpp"

#include "main/connection/bluetooth_ports.hpp"
#include "main/connection/serial_commands.hpp"
#include "main/connection/serial_log_commands.hpp"
#include "main/exports/save_file_commands.hpp"
#include "main/recordings/recording_commands.hpp"
#include "main/recordings/telemetry_log_commands.hpp"
#include "main/reports/diagnostic_report.hpp"
#include "serial/port_listing.hpp"

namespace zelk {
namespace {

// No ports gives an empty array, not null. "serial" is left out of an entry whose port has none,
// so a reader must test for the key.
Json ports_json(const std::vector<serial::Port>& ports) {
  Json array = Json::array();
  for (const serial::Port& port : ports) {
    Json entry{{"path", port.path}, {"label", port.label}};
    if (port.serial) entry["serial"] = *port.serial;
    array.push_back(std::move(entry));
  }
  return array;
}

}  // namespace

// The braced list is evaluated in full, in order, before first_failure looks at it: a failed
// registration does not stop the later ones from being tried.
Status install_commands(Router& router, AppStates& states, AppHandle& app) {
  return first_failure({
      router.add("list_ports", kSerialFamily, {},
                 [&app](const Json&) -> Result<Json> {
                   // Without a Bluetooth directory the plain enumerator is listed. Otherwise a
                   // temporary one that merges both sources lives just for this call.
                   auto ports = app.bluetooth == nullptr ? serial::list_ports(app.ports) : [&app] {
                     BluetoothPortEnumerator both(app.ports, *app.bluetooth);
                     return serial::list_ports(both);
                   }();
                   if (!ports.ok()) return Result<Json>::failure(ports.error());
                   return ports_json(ports.value());
                 }),
      router.add("bluetooth_state", kSerialFamily, {},
                 [&app](const Json&) -> Result<Json> {
                   return Json(availability_name(app.bluetooth == nullptr
                                                     ? bluetooth::Availability::Absent
                                                     : app.bluetooth->list().availability));
                 }),
      install_serial_commands(router, states, app),
      install_serial_log_commands(router, states.log, app.documents),
      install_telemetry_log_commands(router, states.recording, app.documents),
      install_recording_commands(router, app.documents, app.events, states.export_targets),
      install_save_file_commands(router, app.documents, states.export_targets),
      install_report_commands(router, app.documents),
  });
}

}  // namespace zelk
