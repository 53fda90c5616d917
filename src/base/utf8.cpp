#include "base/utf8.hpp"

#include <cstddef>

namespace zelk {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadByte {
  int continuation_bytes;  // -1: never valid as a first byte
  unsigned char second_min;
  unsigned char second_max;
};

// The second byte's range is narrower after some leads: that is what rules out overlong
// forms, surrogates and code points above U+10FFFF.
LeadByte classify(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {-1, 0, 0};
}

struct Sequence {
  std::size_t length;  // bytes taken: the whole character, or the ill-formed part to replace
  bool valid;
};

// The sequence that starts with the non-ASCII byte at `i`.
Sequence next_sequence(std::string_view bytes, std::size_t i) {
  const LeadByte lead = classify(static_cast<unsigned char>(bytes[i]));
  if (lead.continuation_bytes < 0) return {1, false};
  std::size_t j = i + 1;
  for (int k = 0; k < lead.continuation_bytes; ++k, ++j) {
    const unsigned char lo = k == 0 ? lead.second_min : 0x80;
    const unsigned char hi = k == 0 ? lead.second_max : 0xBF;
    if (j >= bytes.size()) return {j - i, false};
    const auto c = static_cast<unsigned char>(bytes[j]);
    if (c < lo || c > hi) return {j - i, false};
  }
  return {j - i, true};
}

// The first ill-formed sequence at or after `from`, found at `bytes.size()` when there is none.
struct IllFormed {
  std::size_t at;
  std::size_t length;
};

IllFormed next_ill_formed(std::string_view bytes, std::size_t from) {
  std::size_t i = from;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Sequence seq = next_sequence(bytes, i);
    if (!seq.valid) return {i, seq.length};
    i += seq.length;
  }
  return {bytes.size(), 0};
}

}  // namespace

void append_utf8_lossy(std::string& out, std::string_view bytes) {
  std::size_t run_start = 0;
  for (IllFormed bad = next_ill_formed(bytes, 0); bad.at < bytes.size();
       bad = next_ill_formed(bytes, run_start)) {
    out.append(bytes.substr(run_start, bad.at - run_start));
    out.append(kReplacement);
    run_start = bad.at + bad.length;
  }
  out.append(bytes.substr(run_start));
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_utf8_lossy(out, bytes);
  return out;
}

bool is_valid_utf8(std::string_view bytes) { return next_ill_formed(bytes, 0).at == bytes.size(); }

}  // namespace zelk
