#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/utf8.hpp"

// The two tokens every quick JSON reader here scans the same way: a string without escapes and a
// number as JSON writes it. Each starts at `p` and, when it is taken, leaves `p` just past it.
// And the one walk over a text's structure that needs no parse.
namespace zelk::json_scan {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `p` at the opening quote. False for an escape, a control character, no closing quote or text
// that is not UTF-8: what the full parser must judge.
inline bool plain_string(const char*& p, const char* end, std::string_view& text) {
  const char* start = ++p;
  unsigned char seen = 0;
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') break;
    if (c == '\\' || c < 0x20) return false;
    seen |= c;
  }
  if (p == end) return false;
  text = std::string_view(start, static_cast<std::size_t>(p - start));
  ++p;
  return seen < 0x80 || is_valid_utf8(text);
}

struct NumberToken {
  std::string_view text;
  bool fraction = false;  // a fraction part
  bool exponent = false;  // an exponent part
};

// -12, 0.5, 1e21: JSON's number grammar, nothing after it checked.
inline std::optional<NumberToken> number(const char*& p, const char* end) {
  const char* start = p;
  NumberToken token;
  if (p != end && *p == '-') ++p;
  if (p == end || !is_digit(*p)) return std::nullopt;
  if (*p == '0') {
    ++p;
  } else {
    while (p != end && is_digit(*p)) ++p;
  }
  if (p != end && *p == '.') {
    token.fraction = true;
    ++p;
    if (p == end || !is_digit(*p)) return std::nullopt;
    while (p != end && is_digit(*p)) ++p;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    token.exponent = true;
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !is_digit(*p)) return std::nullopt;
    while (p != end && is_digit(*p)) ++p;
  }
  token.text = std::string_view(start, static_cast<std::size_t>(p - start));
  return token;
}

// Hands `look` each character of `text` outside its strings, in order, until it returns false
// (then false; true when the text ran out). Quotes and what a string holds are not handed on.
template <class Look>
bool each_outside_strings(std::string_view text, Look look) {
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (!look(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace zelk::json_scan
