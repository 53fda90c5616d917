#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "main/router.hpp"

namespace zelk {

// What the page may save as one text file: the console's 300 lines with room to spare.
inline constexpr std::size_t kMaxSavedTextBytes = 8 * 1024 * 1024;

// Writes `text` to `target`, an absolute file path the person chose, through a new file beside
// it that replaces it only once complete, so a failure leaves no partial file by that name.
Status save_text_file(const std::filesystem::path& target, std::string_view text);

// save_text_file {path, text} -> null.
Status install_text_file_commands(Router& router);

}  // namespace zelk
