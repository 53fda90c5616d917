#pragma once

#include <string>
#include <string_view>

namespace zelk {

// The name the save dialog offers when the page suggests none it can use.
inline constexpr std::string_view kFallbackFileName = "zelk-obd-export.txt";

// The page's suggestion for the save dialog reduced to a plain file name: only what follows
// the last separator, no control characters, no leading dot or space (so no hidden or
// relative name), at most 200 bytes of whole UTF-8 characters, and an extension an export is
// saved with (.csv, .txt, .png or .json; ".txt" is added to any other). One Return in the dialog
// then saves into the folder it shows, never beside it and never over a settings file.
std::string plain_file_name(std::string_view suggested);

}  // namespace zelk
