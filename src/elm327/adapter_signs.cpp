#include "elm327/adapter_signs.hpp"

namespace zelk::elm327 {
namespace {

// Longer than the banner and any echoed command; what passes it is not an adapter's answer.
constexpr std::size_t kLongestSegment = 64;

}  // namespace

bool AdapterSigns::push(std::string_view bytes) {
  for (const char c : bytes) {
    if (seen() || interface_ || looked_ >= kLookBytes) break;
    ++looked_;
    if (c == '\r' || c == '\n') {
      finish_segment();
    } else if (c == '>' && segment_.empty()) {
      prompt_ = true;
    } else if (segment_.size() < kLongestSegment) {
      segment_.push_back(c);
    }
  }
  return seen();
}

void AdapterSigns::finish_segment() {
  if (!segment_.empty() && segment_.front() == '{') interface_ = true;
  if (segment_.find("ELM327") != std::string::npos) banner_ = true;
  if (segment_ == "?") question_ = true;
  segment_.clear();
}

}  // namespace zelk::elm327
