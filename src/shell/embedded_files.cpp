/*
 * Looks up a requested path among the compressed files built into the program and returns it
 * unpacked with its media type. An unknown path gets the page instead, and the media type then
 * follows the file served, not the one asked for.
 */
#include "shell/embedded_files.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace zelk::shell {
namespace {

const EmbeddedEntry* find_entry(std::string_view path) {
  for (const EmbeddedEntry& entry : embedded_entries()) {
    if (path == entry.path) return &entry;
  }
  return nullptr;
}

std::string decompress(const EmbeddedEntry& entry) {
  // `size` goes in as the room in `out` and comes back as the bytes written, so an entry whose
  // recorded size is too small fails to decode and yields an empty body.
  std::string out(entry.size, '\0');
  size_t size = entry.size;
  const auto result = BrotliDecoderDecompress(entry.compressed_size, entry.data, &size,
                                              reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return {};
  out.resize(size);
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string media_type_for(std::string_view path) {
  static const std::array<std::pair<std::string_view, std::string_view>, 8> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".json", "application/json"},
      {".png", "image/png"},
  }};
  for (const auto& [extension, type] : kTypes) {
    // The whole suffix must match, so "/a.json" passes over ".js" and stops at ".json".
    if (ends_with(path, extension)) return std::string(type);
  }
  return "application/octet-stream";
}

ServedFile serve_embedded(std::string_view path) {
  const EmbeddedEntry* entry = find_entry(path);
  if (entry == nullptr) entry = find_entry("/index.html");
  if (entry == nullptr) return {"/index.html", media_type_for("/index.html"), {}};
  return {entry->path, media_type_for(entry->path), decompress(*entry)};
}

}  // namespace zelk::shell
