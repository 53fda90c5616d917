#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zelk::obd {

// The supported-PID pages are PIDs 0x00, 0x20, ... 0xE0.
inline constexpr int kLastPage = 224;
inline constexpr int kPageCount = 8;

inline constexpr bool is_page(std::uint8_t pid) { return pid % 32 == 0; }

// The data PIDs of one page that a mask announces (bit 31 = page+1 ... bit 1 = page+31).
std::vector<std::uint8_t> pids_of_mask(int page, std::uint32_t mask);

// The mask an ECU with these data PIDs (ascending) answers for one page, bit 0 set when a later
// page has PIDs; nothing when that page is not answered: page 0 always is, a later page only when
// the page before announced it.
std::optional<std::uint32_t> page_mask(std::span<const std::uint8_t> pids, int page);

// A 4-byte reply to a page request read as its mask.
std::optional<std::uint32_t> mask_of_reply(std::span<const std::uint8_t> data);

}  // namespace zelk::obd
