#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk::sim {

// Kinds of deliberately broken lines, sent in turn by the "garbage" option.
inline constexpr std::size_t kGarbageKinds = 6;

// The broken line of kind index % kGarbageKinds, without its line feed: plain text, truncated
// JSON, a message of protocol version 2, a JSON array, an over-long line (valid JSON of more than
// 4096 bytes, so only the framer can keep it out) and a line with invalid UTF-8.
std::string garbage_line(std::size_t index, std::int64_t ts_ms);

}  // namespace zelk::sim
