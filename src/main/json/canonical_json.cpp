#include "main/json/canonical_json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/hex.hpp"
#include "base/utf8.hpp"

namespace zelk {
namespace {

using Member = Json::object_t::value_type;

bool byte_less(const Member* a, const Member* b) {
  const std::string& x = a->first;
  const std::string& y = b->first;
  const int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
  return c != 0 ? c < 0 : x.size() < y.size();
}

template <class Integer>
void write_integer(Integer n, std::string& out) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
  out.append(buffer, end);
}

// std::to_chars writes exponents as e+21 / e-07; the shortest form is e21 / e-7.
void write_shortest_double(double d, std::string& out) {
  char buffer[32];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
  const char* e = std::find(static_cast<const char*>(buffer), end, 'e');
  out.append(static_cast<const char*>(buffer), e);
  if (e == end) return;
  out.push_back('e');
  const char* digits = e + 1;
  if (*digits == '-') out.push_back('-');
  if (*digits == '-' || *digits == '+') ++digits;
  while (digits + 1 < end && *digits == '0') ++digits;
  out.append(digits, end);
}

constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

// Returns false if `text` has bytes of 0x80 and above, which then need a UTF-8 check.
bool write_escaped(std::string_view text, std::string& out) {
  unsigned char seen = 0;  // OR of all bytes: bit 7 set means some byte was not ASCII
  out.push_back('"');
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    seen |= c;
    if (!kNeedsEscape[c]) continue;
    out.append(text.substr(run_start, i - run_start));
    run_start = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        append_hex_byte(out, c, HexCase::Lower);
    }
  }
  out.append(text.substr(run_start));
  out.push_back('"');
  return seen < 0x80;
}

// Most strings are ASCII and are scanned once; others are checked and, if ill-formed,
// written again with replacement characters.
void write_string(const std::string& text, std::string& out) {
  const std::size_t start = out.size();
  if (write_escaped(text, out) || is_valid_utf8(text)) return;
  out.resize(start);
  write_escaped(utf8_lossy(text), out);
}

// Iterative, so nesting depth is bounded by memory rather than by the thread's stack.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // False when `out` grew past `max_size` before the value was complete.
  bool write(const Json& root, std::size_t max_size) {
    open(root);
    while (!stack_.empty()) {
      if (out_.size() > max_size) return false;
      Frame& frame = stack_.back();
      if (frame.next == frame.size) {
        out_.push_back(frame.object ? '}' : ']');
        members_.resize(frame.members_begin);
        stack_.pop_back();
        continue;
      }
      if (frame.next > 0) out_.push_back(',');
      const Json* child;
      if (frame.object) {
        const Member* member = members_[frame.members_begin + frame.next];
        write_string(member->first, out_);
        out_.push_back(':');
        child = &member->second;
      } else {
        child = &frame.array->operator[](frame.next);
      }
      ++frame.next;
      open(*child);  // may grow stack_: `frame` is not used after this
    }
    return out_.size() <= max_size;
  }

 private:
  struct Frame {
    bool object;
    const Json::array_t* array;
    std::size_t members_begin;
    std::size_t size;
    std::size_t next;
  };

  void open(const Json& value) {
    switch (value.type()) {
      case Json::value_t::null:
      case Json::value_t::discarded:
        out_ += "null";
        return;
      case Json::value_t::boolean:
        out_ += value.get_ref<const Json::boolean_t&>() ? "true" : "false";
        return;
      case Json::value_t::number_integer:
        write_integer(value.get_ref<const Json::number_integer_t&>(), out_);
        return;
      case Json::value_t::number_unsigned:
        write_integer(value.get_ref<const Json::number_unsigned_t&>(), out_);
        return;
      case Json::value_t::number_float:
        write_canonical_double(value.get_ref<const Json::number_float_t&>(), out_);
        return;
      case Json::value_t::string:
        write_string(value.get_ref<const Json::string_t&>(), out_);
        return;
      case Json::value_t::binary:
        // Never produced by parsing JSON text; written as the array of its byte values.
        open_array_of_bytes(value.get_binary());
        return;
      case Json::value_t::array: {
        const auto& array = value.get_ref<const Json::array_t&>();
        out_.push_back('[');
        stack_.push_back({false, &array, members_.size(), array.size(), 0});
        return;
      }
      case Json::value_t::object: {
        const auto& object = value.get_ref<const Json::object_t&>();
        out_.push_back('{');
        const std::size_t begin = members_.size();
        for (const Member& member : object) members_.push_back(&member);
        const auto first = members_.begin() + static_cast<std::ptrdiff_t>(begin);
        if (!std::is_sorted(first, members_.end(), byte_less)) {
          std::sort(first, members_.end(), byte_less);
        }
        stack_.push_back({true, nullptr, begin, object.size(), 0});
        return;
      }
    }
  }

  void open_array_of_bytes(const Json::binary_t& bytes) {
    out_.push_back('[');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i > 0) out_.push_back(',');
      write_integer(static_cast<unsigned>(bytes[i]), out_);
    }
    out_.push_back(']');
  }

  std::string& out_;
  std::vector<Frame> stack_;
  std::vector<const Member*> members_;  // sorted members of every open object, innermost last
};

}  // namespace

void write_canonical_double(double d, std::string& out) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  // 2^63 and 2^64 are exact doubles, so these bounds are exact. -0.0 lands here and is 0.
  if (d == std::trunc(d)) {
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
      write_integer(static_cast<std::int64_t>(d), out);
      return;
    }
    if (d > 0 && d < 18446744073709551616.0) {
      write_integer(static_cast<std::uint64_t>(d), out);
      return;
    }
  }
  write_shortest_double(d, out);
}

void write_canonical_json(const Json& value, std::string& out) {
  Writer(out).write(value, std::string::npos);
}

bool write_canonical_json_within(const Json& value, std::string& out, std::size_t max_bytes) {
  const std::size_t start = out.size();
  return Writer(out).write(value, start + max_bytes);
}

std::string canonical_json(const Json& value) {
  std::string out;
  write_canonical_json(value, out);
  return out;
}

}  // namespace zelk
