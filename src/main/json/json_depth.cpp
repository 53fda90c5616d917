#include "main/json/json_depth.hpp"

#include "main/json/json_scan.hpp"

namespace zelk {

bool exceeds_json_depth(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  return !json_scan::each_outside_strings(text, [&depth, max_depth](char c) {
    if (c == '[' || c == '{') return ++depth <= max_depth;
    if ((c == ']' || c == '}') && depth > 0) --depth;
    return true;
  });
}

std::string json_too_deep_text() {
  return "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

}  // namespace zelk
