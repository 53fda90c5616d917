#include "main/json/json_tape.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "main/json/json_scan.hpp"

namespace zelk {
namespace {

// Deeper values go to the full parser, which does not recurse.
constexpr int kMaxDepth = 64;

}  // namespace

bool JsonTape::read(std::string_view text) {
  nodes_.clear();
  p_ = text.data();
  end_ = text.data() + text.size();
  skip_space();
  if (!value(0)) return false;
  skip_space();
  return p_ == end_;
}

std::uint32_t JsonTape::member(std::uint32_t at, std::string_view key) const {
  if (at == kNone || nodes_[at].kind != Kind::Object) return kNone;
  std::uint32_t found = kNone;
  for (std::uint32_t k = at + 1; k < nodes_[at].end;) {
    const std::uint32_t v = k + 1;
    if (nodes_[k].text == key) found = v;
    k = nodes_[v].end;
  }
  return found;
}

void JsonTape::skip_space() {
  while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
}

bool JsonTape::value(int depth) {
  if (p_ == end_) return false;
  const auto at = static_cast<std::uint32_t>(nodes_.size());
  const auto literal = [this, at](std::string_view word, Kind kind) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word) {
      return false;
    }
    p_ += word.size();
    nodes_.push_back({kind, at + 1, {}});
    return true;
  };
  switch (*p_) {
    case '{':
    case '[': {
      if (depth >= kMaxDepth) return false;
      const bool object = *p_ == '{';
      const char close = object ? '}' : ']';
      nodes_.push_back({object ? Kind::Object : Kind::Array, 0, {}});
      ++p_;
      skip_space();
      if (p_ != end_ && *p_ == close) {
        ++p_;
      } else {
        for (;;) {
          if (object) {
            std::string_view key;
            if (p_ == end_ || *p_ != '"' || !string(key)) return false;
            nodes_.push_back({Kind::String, static_cast<std::uint32_t>(nodes_.size() + 1), key});
            skip_space();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            skip_space();
          }
          if (!value(depth + 1)) return false;
          skip_space();
          if (p_ == end_) return false;
          if (*p_ == close) {
            ++p_;
            break;
          }
          if (*p_ != ',') return false;
          ++p_;
          skip_space();
        }
      }
      nodes_[at].end = static_cast<std::uint32_t>(nodes_.size());
      return true;
    }
    case '"': {
      std::string_view text;
      if (!string(text)) return false;
      nodes_.push_back({Kind::String, at + 1, text});
      return true;
    }
    case 't':
      return literal("true", Kind::True);
    case 'f':
      return literal("false", Kind::False);
    case 'n':
      return literal("null", Kind::Null);
    default:
      return number();
  }
}

// A string without escapes.
bool JsonTape::string(std::string_view& text) { return json_scan::plain_string(p_, end_, text); }

// The token as JSON has it; what it stands for is read by whoever uses it.
bool JsonTape::number() {
  const auto scanned = json_scan::number(p_, end_);
  if (!scanned) return false;
  const std::string_view token = scanned->text;
  const bool exponent = scanned->exponent;
  // The full parser refuses a number too large for a double; only an exponent or hundreds of
  // digits make one.
  if (exponent || token.size() > 300) {
    double d = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
    if (ec != std::errc() || ptr != token.data() + token.size() || !std::isfinite(d)) return false;
  }
  const auto at = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back({Kind::Number, at + 1, token});
  return true;
}

}  // namespace zelk
