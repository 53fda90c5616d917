#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelk::shell {

// One user-interface file compiled into the executable, Brotli-compressed.
struct EmbeddedEntry {
  const char* path;
  const unsigned char* data;
  std::size_t compressed_size;
  std::size_t size;
};

std::span<const EmbeddedEntry> embedded_entries();

struct ServedFile {
  std::string path;  // the embedded path actually served
  std::string media_type;
  std::string body;
};

// The file at `path`, or the page itself for any path that is not embedded.
ServedFile serve_embedded(std::string_view path);

std::string media_type_for(std::string_view path);

}  // namespace zelk::shell
