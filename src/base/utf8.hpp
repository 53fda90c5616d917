#pragma once

#include <string>
#include <string_view>

namespace zelk {

// Appends `bytes` to `out` as valid UTF-8: each maximal subpart of an ill-formed sequence
// becomes one U+FFFD (the substitution browsers and most runtimes use). Valid input is copied
// unchanged.
void append_utf8_lossy(std::string& out, std::string_view bytes);

std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

}  // namespace zelk
