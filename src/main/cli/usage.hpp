#pragma once

#include <string>
#include <string_view>

namespace zelk {

// "zelkobd --help": the usage, every switch and the exit statuses, in the GNU layout.
std::string usage_text();

// "zelkobd --version": "zelkobd (ZelkOBD) " + version.
std::string version_text(std::string_view version);

}  // namespace zelk
