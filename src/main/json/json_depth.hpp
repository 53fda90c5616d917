#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk {

// The deepest nesting the backend reads from a file or from the page. A sample is about six
// levels deep; the JSON library writes, copies and compares a value recursively, and a value
// thousands of levels deep overflows a thread's stack. 256 is far above the one and far
// below the other.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Whether the JSON text `text` opens more than `max_depth` arrays and objects inside one
// another, counted without parsing (brackets inside strings do not count). Exact for valid
// JSON; for other text the parser decides anyway.
bool exceeds_json_depth(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// The refusal for such a text: "nested deeper than 256 levels".
std::string json_too_deep_text();

}  // namespace zelk
