#pragma once

#include <array>
#include <string_view>

namespace zelk {

// The events the backend sends the page. bridge-names.json at the top of the tree lists them
// with the commands; the build's tests hold this list, the router and the page against it.
inline constexpr const char* kSerialEventName = "serial-event";
inline constexpr const char* kSerialLogErrorName = "serial-log-error";
// Sent in place of the received lines the page missed: {"count": number of lines}.
inline constexpr const char* kLinesDroppedName = "serial-events-dropped";

// Sent by the window before it closes, so the page can write what it still holds.
inline constexpr const char* kWindowClosingName = "window-closing";

// How far a recording's export has got: {"name", "bytes_done", "bytes_total", "rows"}.
inline constexpr const char* kRecordingExportProgressName = "recording-export-progress";

// A port opened as the interface shows an ELM327 instead: {"connection", "kind": "elm327"}.
inline constexpr const char* kAdapterSeenName = "adapter-seen";

inline constexpr std::array<std::string_view, 6> kEventNames = {
    kSerialEventName,   kSerialLogErrorName,          kLinesDroppedName,
    kWindowClosingName, kRecordingExportProgressName, kAdapterSeenName};

}  // namespace zelk
