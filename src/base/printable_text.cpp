/*
 * Walks the bytes once, copying printable ASCII and valid multi-byte characters and writing an
 * ASCII escape for everything else.
 */
#include "base/printable_text.hpp"

#include <cstdio>

#include "base/utf8.hpp"

namespace zelk {
namespace {

void append_escape(std::string& out, const char* format, unsigned value) {
  char text[8];
  const int length = std::snprintf(text, sizeof text, format, value);
  if (length > 0) out.append(text, static_cast<std::size_t>(length));
}

// The length of the UTF-8 sequence a byte of 0x80 or more leads, or 0 when none can.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string printable_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        append_escape(out, "\\x%02X", byte);
      } else {
        out.push_back(static_cast<char>(byte));
      }
      ++i;
      continue;
    }
    // A bad lead or a broken sequence uses up one byte and the scan resumes at the next: E2 82 41
    // gives \xE2, \x82, then A.
    const std::size_t length = sequence_length(byte);
    const std::string_view sequence = bytes.substr(i, length);
    if (length == 0 || sequence.size() < length || !is_valid_utf8(sequence)) {
      append_escape(out, "\\x%02X", byte);
      ++i;
      continue;
    }
    // After the lead C2 the second byte equals the code point (C2 9B is U+009B), so it is printed
    // without decoding.
    const auto second = static_cast<unsigned char>(sequence[1]);
    if (byte == 0xC2 && second < 0xA0) {
      append_escape(out, "\\u%04X", second);  // U+0080..U+009F, the C1 controls
    } else {
      out.append(sequence);
    }
    i += length;
  }
  return out;
}

}  // namespace zelk
