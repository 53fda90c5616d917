#include "serial/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace zelk::serial {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

struct Sequence {
  std::size_t length;  // bytes taken from the input
  bool valid;
};

// The well-formed sequence starting at `p[0]` (a byte >= 0x80), or the maximal subpart of an
// ill-formed one: the longest prefix that could still have begun a well-formed sequence.
Sequence next_sequence(const unsigned char* p, std::size_t available) {
  const unsigned char lead = p[0];
  std::size_t trailing = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
  } else if (lead == 0xE0) {
    trailing = 2;
    low = 0xA0;
  } else if (lead == 0xED) {
    trailing = 2;
    high = 0x9F;  // no surrogates
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    trailing = 2;
  } else if (lead == 0xF0) {
    trailing = 3;
    low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    trailing = 3;
  } else if (lead == 0xF4) {
    trailing = 3;
    high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i <= trailing; ++i) {
    if (i >= available || p[i] < low || p[i] > high) return {i, false};
    low = 0x80;
    high = 0xBF;
  }
  return {trailing + 1, true};
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::string out;
  out.reserve(size);
  std::size_t valid_from = 0;
  std::size_t i = 0;
  while (i < size) {
    // Device lines are almost all ASCII: skip eight such bytes at a time.
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      if ((word & kHighBits) != 0) break;
      i += 8;
    }
    if (i >= size) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const Sequence sequence = next_sequence(p + i, size - i);
    if (!sequence.valid) {
      out.append(bytes.substr(valid_from, i - valid_from));
      out.append(kReplacement);
      valid_from = i + sequence.length;
    }
    i += sequence.length;
  }
  out.append(bytes.substr(valid_from));
  return out;
}

}  // namespace zelk::serial
