/*
 * Keeps the chosen paths in a list ordered by issue time, under one mutex: issuing adds an entry
 * at the back and taking removes it, so a token works once.
 */
#include "main/exports/export_targets.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>

namespace zelk {

std::string ExportTargets::issue(std::filesystem::path path) {
  std::random_device random;  // the kernel's random source on Linux
  std::string token;
  constexpr std::string_view kDigits = "0123456789abcdef";
  for (int word = 0; word < 4; ++word) {
    std::uint32_t bits = random();
    // Lowest four bits first: 0x1234abcd becomes "dcba4321".
    for (int digit = 0; digit < 8; ++digit, bits >>= 4) token.push_back(kDigits[bits & 0xF]);
  }
  std::lock_guard lock(mutex_);
  // Dropping the front entry before adding keeps the list at eight: a ninth unused choice ends the
  // first.
  if (waiting_.size() >= kMaxWaiting) waiting_.erase(waiting_.begin());
  waiting_.push_back({token, std::move(path)});
  return token;
}

std::optional<std::filesystem::path> ExportTargets::take(std::string_view token) {
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                  [token](const Entry& e) { return e.token == token; });
  if (found == waiting_.end()) return std::nullopt;
  std::filesystem::path path = std::move(found->path);
  waiting_.erase(found);
  return path;
}

}  // namespace zelk
