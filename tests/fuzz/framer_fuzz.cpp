// Feeds arbitrary bytes to the Framer in arbitrary blocks and checks it against a literal
// byte-at-a-time model: same lines, in order; none holds a line feed or ends in a carriage
// return; each is valid UTF-8; every complete line of at most 4096 bytes comes out once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "serial/framer.hpp"

namespace {

using zelk::utf8_lossy;
using zelk::serial::Framer;

std::vector<std::string> model_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string buffer;
  bool overflow = false;
  for (const char byte : bytes) {
    if (byte == '\n') {
      if (!overflow) {
        std::string text = utf8_lossy(buffer);
        while (!text.empty() && text.back() == '\r') text.pop_back();
        lines.push_back(text);
      }
      buffer.clear();
      overflow = false;
    } else if (buffer.size() == Framer::kLongestLine) {
      overflow = true;
    } else {
      buffer.push_back(byte);
    }
  }
  return lines;
}

// Complete segments of at most kLongestLine raw bytes, in order.
std::vector<std::string_view> short_segments(std::string_view bytes) {
  std::vector<std::string_view> segments;
  for (std::size_t feed = bytes.find('\n'); feed != std::string_view::npos;
       feed = bytes.find('\n')) {
    if (feed <= Framer::kLongestLine) segments.push_back(bytes.substr(0, feed));
    bytes.remove_prefix(feed + 1);
  }
  return segments;
}

// Checks by code point, independently of the decoder's byte-range tables.
bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80         ? 1
                               : lead >> 5 == 0x6  ? 2
                               : lead >> 4 == 0xE  ? 3
                               : lead >> 3 == 0x1E ? 4
                                                   : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next >> 6 != 0x2) return false;
      point = point << 6 | (next & 0x3F);
    }
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte shapes the blocks, as the reads of a real link would.
  const unsigned shape = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  Framer framer;
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (unsigned block = 1; at < bytes.size(); ++block) {
    const std::size_t length = 1 + (shape * block * 131U) % 1024;
    for (std::string& line : framer.push(bytes.substr(at, length))) lines.push_back(line);
    at += length;
  }

  check(lines == model_lines(bytes));
  const std::vector<std::string_view> segments = short_segments(bytes);
  check(lines.size() == segments.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    check(line.find('\n') == std::string::npos);
    check(line.empty() || line.back() != '\r');
    check(valid_utf8(line));
    check(line.size() <= 3 * Framer::kLongestLine);
    std::string_view raw = segments[i];
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (valid_utf8(raw)) check(line == raw);  // valid lines pass through untouched
  }
  return 0;
}
