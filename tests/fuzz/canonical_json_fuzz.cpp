// Any JSON value the parser accepts must come out of the recording line writer as compact JSON
// that reads back as an equal value, with every object's members in ascending byte order, and
// that writes again to the very same bytes. The quick reader of JSON text never takes what the
// parser refuses, and what it takes it writes to the same line and splits into the same members.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/json/canonical_json.hpp"
#include "main/json/json_depth.hpp"
#include "main/json/json_scan.hpp"
#include "main/json/json_text.hpp"

namespace {

using zelk::Json;

void check(bool condition) {
  if (!condition) std::abort();
}

// Iterative walks: fuzz inputs nest deeper than a recursive comparison's stack would allow.
bool equal_values(const Json& a, const Json& b) {
  std::vector<std::pair<const Json*, const Json*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->is_object() || y->is_object()) {
      if (!x->is_object() || !y->is_object() || x->size() != y->size()) return false;
      for (auto it = x->begin(); it != x->end(); ++it) {
        const auto other = y->find(it.key());
        if (other == y->end()) return false;
        pending.emplace_back(&it.value(), &*other);
      }
    } else if (x->is_array() || y->is_array()) {
      if (!x->is_array() || !y->is_array() || x->size() != y->size()) return false;
      for (std::size_t i = 0; i < x->size(); ++i) pending.emplace_back(&(*x)[i], &(*y)[i]);
    } else if (*x != *y) {
      return false;
    }
  }
  return true;
}

// How many arrays and objects the value holds inside one another.
std::size_t depth_of(const Json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [at, depth] = pending.back();
    pending.pop_back();
    if (!at->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const Json& child : *at) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

bool byte_less(const std::string& a, const std::string& b) {
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return c != 0 ? c < 0 : a.size() < b.size();
}

// `text` parsed keeping member order as written.
bool members_sorted(const std::string& text) {
  const auto as_written = nlohmann::ordered_json::parse(text, nullptr, false);
  if (as_written.is_discarded()) return false;
  std::vector<const nlohmann::ordered_json*> pending{&as_written};
  while (!pending.empty()) {
    const auto* value = pending.back();
    pending.pop_back();
    const std::string* previous = nullptr;
    for (auto it = value->begin(); it != value->end(); ++it) {
      if (value->is_object()) {
        if (previous != nullptr && !byte_less(*previous, it.key())) return false;
        previous = &it.key();
      }
      if (it->is_structured()) pending.push_back(&*it);
    }
  }
  return true;
}

bool no_whitespace_outside_strings(const std::string& text) {
  return zelk::json_scan::each_outside_strings(
      text, [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string quick;
  const zelk::TextWrite quick_result =
      zelk::write_canonical_json_text(text, quick, std::string::npos);
  const auto members = zelk::split_object_text(text);
  const Json value = Json::parse(data, data + size, nullptr, false);
  if (value.is_discarded()) {
    check(quick_result == zelk::TextWrite::NotTaken);
    check(!members.has_value());
    return 0;
  }

  // The depth bound the backend reads with never counts less than the parser builds, which is
  // what keeps a deep value out, and counts exactly that unless the parser stopped reading
  // early (it ends the text at a NUL byte).
  const std::size_t depth = depth_of(value);
  if (depth > 0) check(zelk::exceeds_json_depth(text, depth - 1));
  if (text.find('\0') == std::string_view::npos) check(!zelk::exceeds_json_depth(text, depth));

  const std::string written = zelk::canonical_json(value);
  check(no_whitespace_outside_strings(written));
  check(members_sorted(written));

  const Json reread = Json::parse(written, nullptr, false);
  check(!reread.is_discarded());
  check(equal_values(value, reread));
  check(zelk::canonical_json(reread) == written);

  check(quick_result != zelk::TextWrite::TooLarge);
  if (quick_result == zelk::TextWrite::Written) check(quick == written);
  if (members) {
    check(value.is_object() && members->size() == value.size());
    for (const zelk::TextMember& member : *members) {
      const auto found = value.find(std::string(member.key));
      check(found != value.end());
      const Json member_value = Json::parse(member.value, nullptr, false);
      check(!member_value.is_discarded() && equal_values(member_value, *found));
    }
  }
  return 0;
}
