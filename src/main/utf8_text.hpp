#pragma once

#include <string>
#include <string_view>

namespace zelk {

// Appends `bytes` to `out` as valid UTF-8: every ill-formed sequence (its maximal subpart,
// as decoders commonly do) becomes U+FFFD. Valid input is copied unchanged.
void append_utf8_lossy(std::string& out, std::string_view bytes);

std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

}  // namespace zelk
