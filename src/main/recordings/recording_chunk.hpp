#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "main/recordings/line_reader.hpp"
#include "main/recordings/recording_files.hpp"
#include "main/router.hpp"

namespace zelk {

// Text read for one chunk of a recording, about: reading stops at the first line end at or past
// it. The page takes a recording a chunk at a time, so neither side holds a large file at once.
inline constexpr std::size_t kRecordingChunkBytes = 1024 * 1024;

// One recording line as a sample: the JSON object it holds, or nullopt when it is not UTF-8,
// not JSON, or not a JSON object.
std::optional<Json> recording_sample(std::string_view line);

// Whether recording_sample would take `line`, found without building the value.
bool is_recording_sample(std::string_view line);

// Reads the whole lines of `recording` that start at or after `offset`, up to about
// `chunk_bytes`: {"samples", "next_offset", "size_bytes", "skipped", "done"}. Lines that are not
// samples, over the line limit or cut off by the end of the file are counted in "skipped". An
// offset inside a line starts at the next line; one past the end reads nothing.
Result<Json> read_recording_chunk(const OpenRecording& recording, std::uint64_t offset,
                                  std::size_t chunk_bytes = kRecordingChunkBytes,
                                  std::size_t block = kLineReadBlock);

}  // namespace zelk
