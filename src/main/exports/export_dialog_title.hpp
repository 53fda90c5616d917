#pragma once

#include <string>
#include <string_view>

namespace zelk {

// The save dialog's title for what the page exports ("recording", "trends", "chart",
// "custom-readings", "console"); a kind it does not know gets a plain "Save export".
std::string export_dialog_title(std::string_view kind);

}  // namespace zelk
