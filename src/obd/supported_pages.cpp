/*
 * Converts between lists of PIDs and the 32-bit support masks, whose highest bit stands for the
 * first PID after the page.
 */
#include "obd/supported_pages.hpp"

#include <algorithm>

namespace zelk::obd {

std::vector<std::uint8_t> pids_of_mask(int page, std::uint32_t mask) {
  std::vector<std::uint8_t> pids;
  // Stops at bit 1, because bit 0 announces the next page and is no data PID.
  for (int s = 0; s < 31; ++s) {
    const int pid = page + s + 1;
    if (pid <= 255 && (mask & (1U << (31 - s))) != 0)
      pids.push_back(static_cast<std::uint8_t>(pid));
  }
  return pids;
}

std::optional<std::uint32_t> page_mask(std::span<const std::uint8_t> pids, int page) {
  const bool answered =
      page == 0 || std::any_of(pids.begin(), pids.end(), [page](int pid) { return pid > page; });
  if (!answered) return std::nullopt;
  std::uint32_t mask = 0;
  for (const std::uint8_t pid : pids) {
    // On page 0, PID 0x0C sets bit 31 - 11 = 20.
    if (pid > page && pid < page + 32) mask |= 1U << (31 - (pid - page - 1));
    // PID 0x42 alone makes page 0x20 answer with mask 1.
    if (pid > page + 32) mask |= 1U;
  }
  return mask;
}

std::optional<std::uint32_t> mask_of_reply(std::span<const std::uint8_t> data) {
  if (data.size() < 4) return std::nullopt;
  return (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
         (std::uint32_t{data[2]} << 8) | std::uint32_t{data[3]};
}

}  // namespace zelk::obd
