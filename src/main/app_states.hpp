#pragma once

#include "bluetooth/serial_devices.hpp"
#include "main/connection/log_state.hpp"
#include "main/connection/serial_state.hpp"
#include "main/event_sink.hpp"
#include "main/exports/export_targets.hpp"
#include "main/files/documents_folder.hpp"
#include "main/recordings/telemetry_log_state.hpp"
#include "serial/port_listing.hpp"

namespace zelk {

// The managed backend state, created empty at startup in this order and kept for the
// life of the process.
struct AppStates {
  SerialState serial;
  LogState log;
  TelemetryLogState recording;
  ExportTargets export_targets;
};

// What the commands reach besides their state: the event sink and the system seams.
struct AppHandle {
  EventSink& events;
  serial::PortEnumerator& ports;
  DocumentsFolder& documents;
  // The paired Bluetooth adapters, listed beside the ports; none without it.
  bluetooth::Directory* bluetooth = nullptr;
};

}  // namespace zelk
