/*
 * Turns a save request into one whole file on disk. The command handler first makes the bytes,
 * copied as they are or decoded from base64, then trades the token for the chosen path and hands
 * both to save_file, which checks path and size before replacing the file. The first failure ends
 * the request and becomes its result.
 */
#include "main/exports/save_file_commands.hpp"

#include <string>

#include "base/utf8.hpp"
#include "main/files/replacing_file.hpp"
#include "main/recordings/recording_commands.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// One command thread of its own: a save waits behind nothing else.
constexpr const char* kSaveFileFamily = "save file";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> base64_bytes(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    int values[4];
    int padding = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text[at + static_cast<std::size_t>(i)];
      // Padding counts only in the third or fourth place of the last group; anywhere else '='
      // reaches base64_value, which gives -1, and the text is refused.
      if (c == '=' && last && i >= 2) {
        values[i] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return std::nullopt;  // nothing but padding after padding
      values[i] = base64_value(c);
      if (values[i] < 0) return std::nullopt;
    }
    // Four 6-bit values make 24 bits, so three bytes, less one for each padding sign: "TQ==" gives
    // 19, 16, 0, 0, hence 0x4D0000, and only the byte 0x4D ("M") is kept.
    const unsigned triple =
        (static_cast<unsigned>(values[0]) << 18) | (static_cast<unsigned>(values[1]) << 12) |
        (static_cast<unsigned>(values[2]) << 6) | static_cast<unsigned>(values[3]);
    bytes.push_back(static_cast<char>((triple >> 16) & 0xFF));
    if (padding < 2) bytes.push_back(static_cast<char>((triple >> 8) & 0xFF));
    if (padding < 1) bytes.push_back(static_cast<char>(triple & 0xFF));
  }
  return bytes;
}

Status save_file(const fs::path& target, std::string_view text) {
  if (!target.is_absolute() || !target.has_filename()) {
    return Status::failure("Cannot save to " + utf8_lossy(target.native()) +
                           ": not an absolute file path");
  }
  // Counted after decoding, so base64 text may be about a third longer than the limit; exactly 8
  // MiB still passes.
  if (text.size() > kMaxSavedFileBytes) return Status::failure("Too much text to save");
  return replace_whole(target, text);
}

// The handler holds references, so `documents` and `targets` must outlive its use by the router.
Status install_save_file_commands(Router& router, const DocumentsFolder& documents,
                                  ExportTargets& targets) {
  return router.add(
      "save_file", kSaveFileFamily,
      {{"token", ArgType::String}, {"text", ArgType::String}, {"encoding", ArgType::String}},
      [&documents, &targets](const Json& args) -> Result<Json> {
        const std::string& encoding = args.at("encoding").get_ref<const std::string&>();
        const std::string& text = args.at("text").get_ref<const std::string&>();
        std::optional<std::string> bytes;
        if (encoding == "utf8") {
          bytes = text;
        } else if (encoding == "base64") {
          bytes = base64_bytes(text);
          if (!bytes) return Result<Json>::failure("Not base64 text");
        } else {
          return Result<Json>::failure("Unknown encoding: " + encoding);
        }
        // Asked for only once the bytes are ready: an unknown encoding or broken base64 returns
        // before the token is looked at.
        auto target =
            take_chosen_target(targets, documents, args.at("token").get_ref<const std::string&>());
        if (!target.ok()) return Result<Json>::failure(target.error(), target.error_kind());
        const Status saved = save_file(target.value(), *bytes);
        if (!saved.ok()) return Result<Json>::failure(saved.error(), saved.error_kind());
        return Json(nullptr);
      });
}

}  // namespace zelk
