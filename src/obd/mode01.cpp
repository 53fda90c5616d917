#include "obd/mode01.hpp"

#include <algorithm>
#include <array>

#include "obd/mode01_rows.hpp"

namespace zelk::obd {
namespace {

// PIDs passed on raw whose reply length is fixed by the standard: the supported pages and the
// drive cycle's monitors, which the diagnostics read decodes on its own.
struct RawLength {
  std::uint8_t pid;
  std::size_t bytes;
};
constexpr std::array<RawLength, 9> kRawLengths = {{
    {0x00, 4},
    {0x20, 4},
    {0x40, 4},
    {0x41, 4},
    {0x60, 4},
    {0x80, 4},
    {0xA0, 4},
    {0xC0, 4},
    {0xE0, 4},
}};

const PidRow* row_for(std::uint8_t pid) {
  for (const auto rows : {engine_pid_rows(), later_pid_rows()}) {
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [pid](const PidRow& r) { return r.decoder.pid == pid; });
    if (it != rows.end()) return &*it;
  }
  return nullptr;
}

}  // namespace

std::optional<PidDecoder> decoder_for(std::uint8_t pid) {
  const PidRow* row = row_for(pid);
  if (row == nullptr) return std::nullopt;
  return row->decoder;
}

std::optional<std::size_t> data_length(std::uint8_t pid) {
  if (const PidRow* row = row_for(pid)) return row->bytes;
  const auto it = std::find_if(kRawLengths.begin(), kRawLengths.end(),
                               [pid](const RawLength& r) { return r.pid == pid; });
  if (it == kRawLengths.end()) return std::nullopt;
  return it->bytes;
}

std::optional<double> decode_pid(std::uint8_t pid, std::span<const std::uint8_t> data) {
  const PidRow* row = row_for(pid);
  if (row == nullptr || data.size() < row->bytes) return std::nullopt;
  return row->decode(data);
}

}  // namespace zelk::obd
