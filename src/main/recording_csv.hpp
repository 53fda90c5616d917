#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "main/router.hpp"

namespace zelk {

// The first row of an exported recording.
inline constexpr const char* kRecordingCsvHeader =
    "time,time_ms,ecu,pid,key,name,unit,value,source";

// A time in milliseconds since the epoch as ISO 8601 UTC with milliseconds
// ("2026-12-15T20:31:05.123Z"); nullopt outside the years 0000 to 9999.
std::optional<std::string> iso_utc_millis(std::int64_t ms);

// Appends one CSV row per channel in `extras.obd.channels` of a recording sample, in order:
// time (the channel's own `timestamp_ms`, else the sample's), ECU and PID as the program shows
// them (7E8, 0C), key, name, unit, value, and where the figure came from: "obd" for a reply to
// a PID, "derived" (with an empty PID) for a channel the program computed from others. Returns
// the number of rows; nullopt, with nothing appended, when the sample does not have that shape.
std::optional<std::size_t> append_channel_rows(const Json& sample, std::string& out);

}  // namespace zelk
