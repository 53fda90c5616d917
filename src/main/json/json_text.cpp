#include "main/json/json_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "main/json/canonical_json.hpp"
#include "main/json/json_scan.hpp"

namespace zelk {
namespace {

// Deeper values go to the full parser, which does not recurse.
constexpr int kMaxDepth = 64;

constexpr std::size_t kKeptScratchBytes = std::size_t{4} * 1024 * 1024;

// Kept between calls, as fresh memory for a large sample costs more than the copy through it.
std::string& reorder_scratch() {
  thread_local std::string scratch;
  return scratch;
}

// Reads one JSON value at a time. With an output it writes the recording line of what it reads;
// without one it only checks. Every "false" means "not taken" unless too_large() says otherwise.
class Reader {
 public:
  Reader(std::string_view text, std::size_t max_bytes)
      : p_(text.data()), end_(text.data() + text.size()), max_bytes_(max_bytes) {}

  bool too_large() const { return too_large_; }

  // One value with nothing but whitespace around it.
  bool document(std::string* out) {
    skip_space();
    if (!value(out, 0)) return false;
    skip_space();
    return p_ == end_;
  }

  // The members of one object with nothing but whitespace around it, values only checked.
  bool members(std::vector<TextMember>& members) {
    skip_space();
    if (p_ == end_ || *p_ != '{') return false;
    ++p_;
    skip_space();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
    } else {
      for (;;) {
        std::string_view key;
        if (!member_key(key)) return false;
        const char* start = p_;
        if (!value(nullptr, 1)) return false;
        members.push_back({key, std::string_view(start, static_cast<std::size_t>(p_ - start))});
        const Next next = after_item('}');
        if (next == Next::Bad) return false;
        if (next == Next::Closed) break;
      }
    }
    skip_space();
    if (p_ != end_) return false;
    std::vector<std::string_view> keys;
    keys.reserve(members.size());
    for (const TextMember& m : members) keys.push_back(m.key);
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
  }

 private:
  struct Entry {
    std::string_view key;
    std::size_t begin;
    std::size_t size;
  };

  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool value(std::string* out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return object(out, depth);
      case '[':
        return array(out, depth);
      case '"': {
        std::string_view text;
        if (!string(text)) return false;
        if (out != nullptr) {
          out->push_back('"');
          out->append(text);
          out->push_back('"');
        }
        return true;
      }
      case 't':
        return literal("true", out);
      case 'f':
        return literal("false", out);
      case 'n':
        return literal("null", out);
      default:
        return number(out);
    }
  }

  bool literal(std::string_view word, std::string* out) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word) {
      return false;
    }
    p_ += word.size();
    if (out != nullptr) out->append(word);
    return true;
  }

  // A string without escapes; what it holds needs no escaping in the line either.
  bool string(std::string_view& text) { return json_scan::plain_string(p_, end_, text); }

  bool number(std::string* out) {
    const auto scanned = json_scan::number(p_, end_);
    if (!scanned) return false;
    const bool integral = !scanned->fraction && !scanned->exponent;
    const std::string_view token = scanned->text;
    const bool negative = token[0] == '-';
    // Up to 18 digits always fit a 64-bit integer: the text is already the line's, but for -0.
    if (integral && token.size() - (negative ? 1 : 0) <= 18) {
      if (out != nullptr) out->append(token == "-0" ? std::string_view("0") : token);
      return true;
    }
    // As the full parser does: integers that fit 64 bits stay integers, the rest are doubles.
    if (integral &&
        (negative ? integer<std::int64_t>(token, out) : integer<std::uint64_t>(token, out))) {
      return true;
    }
    double d = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
    // Out of range (the full parser refuses an overflow) or anything unusual: not taken.
    if (ec != std::errc() || ptr != token.data() + token.size() || !std::isfinite(d)) return false;
    if (out != nullptr) write_canonical_double(d, *out);
    return true;
  }

  template <class Integer>
  bool integer(std::string_view token, std::string* out) {
    Integer n = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), n);
    if (ec != std::errc() || ptr != token.data() + token.size()) return false;
    if (out != nullptr) {
      char buffer[24];
      out->append(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
    }
    return true;
  }

  bool member_key(std::string_view& key) {
    skip_space();
    if (p_ == end_ || *p_ != '"' || !string(key)) return false;
    skip_space();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    skip_space();
    return true;
  }

  enum class Next { More, Closed, Bad };

  // After a member or element: "," (more follow) or the closing bracket.
  Next after_item(char close) {
    skip_space();
    if (p_ == end_) return Next::Bad;
    if (*p_ == ',') {
      ++p_;
      skip_space();
      return Next::More;
    }
    if (*p_ != close) return Next::Bad;
    ++p_;
    return Next::Closed;
  }

  bool over_limit(const std::string* out) {
    if (out == nullptr || out->size() <= max_bytes_) return false;
    too_large_ = true;
    return true;
  }

  bool array(std::string* out, int depth) {
    if (depth >= kMaxDepth) return false;
    ++p_;
    skip_space();
    if (out != nullptr) out->push_back('[');
    if (p_ != end_ && *p_ == ']') {
      ++p_;
    } else {
      for (bool first = true;; first = false) {
        if (out != nullptr && !first) out->push_back(',');
        if (!value(out, depth + 1) || over_limit(out)) return false;
        const Next next = after_item(']');
        if (next == Next::Bad) return false;
        if (next == Next::Closed) break;
      }
    }
    if (out != nullptr) out->push_back(']');
    return true;
  }

  // Members are written to `out` as they come; when their keys are not in order, the object's
  // members are moved into key order through the scratch buffer.
  bool object(std::string* out, int depth) {
    if (depth >= kMaxDepth) return false;
    ++p_;
    skip_space();
    std::vector<Entry>* entries =
        out != nullptr ? &entries_[static_cast<std::size_t>(depth)] : nullptr;
    std::size_t members_begin = 0;
    if (out != nullptr) {
      entries->clear();
      out->push_back('{');
      members_begin = out->size();
    }
    if (p_ != end_ && *p_ == '}') {
      ++p_;
    } else {
      for (bool first = true;; first = false) {
        std::string_view key;
        if (!member_key(key)) return false;
        std::size_t begin = 0;
        if (out != nullptr) {
          if (!first) out->push_back(',');
          begin = out->size();
          out->push_back('"');
          out->append(key);
          out->append("\":");
        }
        if (!value(out, depth + 1) || over_limit(out)) return false;
        if (entries != nullptr) entries->push_back({key, begin, out->size() - begin});
        const Next next = after_item('}');
        if (next == Next::Bad) return false;
        if (next == Next::Closed) break;
      }
    }
    if (out == nullptr) return true;
    if (!in_key_order(*out, members_begin, *entries)) return false;
    out->push_back('}');
    return !over_limit(out);
  }

  // Byte order: string_view compares as unsigned bytes, as the line format sorts. False for a
  // repeated key, which the full parser resolves (it keeps the last).
  bool in_key_order(std::string& out, std::size_t members_begin, std::vector<Entry>& entries) {
    const auto by_key = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    const auto not_before = [](const Entry& a, const Entry& b) { return !(a.key < b.key); };
    if (std::adjacent_find(entries.begin(), entries.end(), not_before) == entries.end()) {
      return true;  // already strictly ascending
    }
    std::sort(entries.begin(), entries.end(), by_key);
    const auto same_key = [](const Entry& a, const Entry& b) { return a.key == b.key; };
    if (std::adjacent_find(entries.begin(), entries.end(), same_key) != entries.end()) {
      return false;
    }
    scratch_.assign(out, members_begin);
    out.resize(members_begin);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) out.push_back(',');
      out.append(scratch_, entries[i].begin - members_begin, entries[i].size);
    }
    return true;
  }

  const char* p_;
  const char* end_;
  std::size_t max_bytes_;
  bool too_large_ = false;
  std::array<std::vector<Entry>, kMaxDepth> entries_;
  std::string& scratch_ = reorder_scratch();
};

}  // namespace

std::optional<std::vector<TextMember>> split_object_text(std::string_view text) {
  std::vector<TextMember> members;
  Reader reader(text, std::string::npos);
  if (!reader.members(members)) return std::nullopt;
  return members;
}

TextWrite write_canonical_json_text(std::string_view text, std::string& out,
                                    std::size_t max_bytes) {
  const std::size_t start = out.size();
  const std::size_t limit =
      max_bytes > std::string::npos - start ? std::string::npos : start + max_bytes;
  Reader reader(text, limit);
  const bool written = reader.document(&out);
  const bool too_large = reader.too_large() || (written && out.size() - start > max_bytes);
  if (too_large || !written) out.resize(start);
  // One large sample's reordering is kept for the next; an outsized one is let go.
  if (reorder_scratch().capacity() > kKeptScratchBytes) reorder_scratch() = std::string();
  if (too_large) return TextWrite::TooLarge;
  return written ? TextWrite::Written : TextWrite::NotTaken;
}

}  // namespace zelk
