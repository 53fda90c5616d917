#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// Quick readers for JSON text that skip building a tree: a bridge message can carry a
// telemetry sample of half a megabyte, and building and walking a tree of it costs several times
// what writing its line does. They take the common form only: strings without escapes, nesting
// up to 64 levels, no repeated key. For anything else they answer "not taken" and the caller
// parses the text in full, which also decides what is valid; what they do take, they read
// exactly as the full parser would.

// One member of a JSON object, its value still as JSON text.
struct TextMember {
  std::string_view key;
  std::string_view value;
};

// The members of the JSON object `text` (whitespace around it allowed), in text order, every
// value checked to be valid JSON; nullopt when not taken.
std::optional<std::vector<TextMember>> split_object_text(std::string_view text);

enum class TextWrite {
  Written,   // `out` holds the value's line
  TooLarge,  // the line would pass `max_bytes`
  NotTaken,  // parse it in full instead
};

// Appends the recording line of the JSON value `text` (see canonical_json.hpp) to `out`: the
// same bytes as write_canonical_json on the parsed value. `out` is left as it was unless written.
TextWrite write_canonical_json_text(std::string_view text, std::string& out, std::size_t max_bytes);

}  // namespace zelk
