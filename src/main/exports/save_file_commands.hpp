#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "main/exports/export_targets.hpp"
#include "main/files/documents_folder.hpp"
#include "main/router.hpp"

namespace zelk {

// What the page may save as one file: the console's 300 lines or a chart's picture, with room to
// spare.
inline constexpr std::size_t kMaxSavedFileBytes = 8 * 1024 * 1024;

// The bytes of base64 `text` (RFC 4648, with padding); nullopt when it is not base64.
std::optional<std::string> base64_bytes(std::string_view text);

// Writes `text` to `target`, an absolute file path the person chose, through a new file beside
// it that replaces it only once complete, so a failure leaves no partial file by that name.
Status save_file(const std::filesystem::path& target, std::string_view text);

// save_file {token, text, encoding} -> null: the text as UTF-8 ("utf8") or the bytes it holds in
// base64 ("base64", for a picture), to the file the save dialog gave `token` for.
Status install_save_file_commands(Router& router, const DocumentsFolder& documents,
                                  ExportTargets& targets);

}  // namespace zelk
