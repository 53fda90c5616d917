/*
 * Accepts a name only when a nonempty run of ASCII digits stands between the fixed prefix and
 * suffix.
 */
#include "main/recordings/recording_name.hpp"

#include <algorithm>

namespace zelk {
namespace {

constexpr std::string_view kPrefix = "zelk-obd-";
constexpr std::string_view kSuffix = ".ndjson";
// A 64-bit nanosecond count has at most 20 digits.
constexpr std::size_t kMaxDigits = 20;

}  // namespace

bool is_recording_name(std::string_view name) {
  // Equality is refused as well, so at least one character is left between the two and
  // `digits.front()` never reads an empty view.
  if (name.size() <= kPrefix.size() + kSuffix.size()) return false;
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  const std::string_view digits =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (digits.size() > kMaxDigits || digits.front() == '0') return false;
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string not_a_recording_text(std::string_view name) {
  return "Not a recording: " + std::string(name);
}

}  // namespace zelk
