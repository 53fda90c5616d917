#pragma once

#include <string>
#include <string_view>

namespace zelk::serial {

// Decodes bytes as UTF-8, replacing each maximal subpart of an invalid sequence by one U+FFFD
// (the substitution that browsers and most runtimes use).
std::string utf8_lossy(std::string_view bytes);

}  // namespace zelk::serial
