#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace zelk {

using Json = nlohmann::json;

// The recording line format: compact JSON with object members in ascending byte order of their
// keys at every level (the writer sorts; it does not trust the container's order), arrays in
// order, integral numbers that fit a 64-bit integer as plain integers (1.0 -> 1, -0.0 -> 0),
// other numbers in the shortest decimal form that reads back as the same double, and strings
// escaping only '"', '\' and U+0000-U+001F. Text that is not valid UTF-8 is written with U+FFFD
// in place of each ill-formed sequence; NaN and infinities, which JSON cannot hold, become null.
void write_canonical_json(const Json& value, std::string& out);

// The same, appending to `out` only until it holds more than `max_bytes`: returns false, with
// `out` cut short, for a value whose text would not fit. Spares the time and memory of
// writing out a value that is going to be refused anyway.
bool write_canonical_json_within(const Json& value, std::string& out, std::size_t max_bytes);

std::string canonical_json(const Json& value);

// A floating-point number as the format writes it: integral values that fit a 64-bit integer
// as integers, others in the shortest form that reads back the same, NaN and infinities as null.
void write_canonical_double(double d, std::string& out);

}  // namespace zelk
