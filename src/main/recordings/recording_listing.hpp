#pragma once

#include <cstddef>
#include <filesystem>

#include "base/result.hpp"
#include "main/router.hpp"

namespace zelk {

// Bytes read from each end of a recording to describe it: a recording holds about one line a
// second, so the ends give its first and last times without reading the whole file.
inline constexpr std::size_t kRecordingEndBytes = 1024 * 1024;

// The recordings in `folder`, newest first: [{"name", "size_bytes", "started_ms",
// "duration_ms", "device_uuid", "samples", "firmware", "vehicle_name", "continues", "label",
// "label_unreadable"}]. Only regular files with a recording's name are listed. "started_ms",
// "device_uuid", the interface's "firmware", the "vehicle_name" and the recording it
// "continues" after an unplug come from the first sample with a whole-number "timestamp_ms",
// "duration_ms" from the last one; "samples" is counted only when the head holds the whole
// file; "label" is the name a person gave it. What cannot be read is null. A folder not yet
// made gives [].
Result<Json> list_recordings(const std::filesystem::path& folder,
                             std::size_t end_bytes = kRecordingEndBytes);

}  // namespace zelk
