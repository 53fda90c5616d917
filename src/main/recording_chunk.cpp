/*
 * Turns a stretch of a recording file into JSON samples that a caller can page through.
 * read_recording_chunk clamps the offset, moves on to the next line start if it fell inside a
 * line, then feeds whole lines from a LineReader through recording_sample. The returned
 * next_offset is the offset for the following call, so no state is kept between calls.
 */
#include "main/recording_chunk.hpp"

#include <unistd.h>

#include <cerrno>

#include "base/errno_text.hpp"
#include "base/utf8.hpp"
#include "main/json_depth.hpp"
#include "main/telemetry_log_state.hpp"

namespace zelk {

std::optional<Json> recording_sample(std::string_view line) {
  if (!is_valid_utf8(line) || exceeds_json_depth(line)) return std::nullopt;
  // The last argument turns off exceptions, so a malformed line comes back as a discarded value.
  Json sample = Json::parse(line.begin(), line.end(), nullptr, false);
  if (sample.is_discarded() || !sample.is_object()) return std::nullopt;
  return sample;
}

namespace {

// Whether `offset` is where a line starts: the file's start, or just after a line feed.
Result<bool> starts_line(int fd, std::uint64_t offset) {
  if (offset == 0) return true;
  char before = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, &before, 1, static_cast<off_t>(offset - 1));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Result<bool>::failure(system_error_text(errno), ErrorKind::System);
    return n == 1 && before == '\n';
  }
}

}  // namespace

Result<Json> read_recording_chunk(const OpenRecording& recording, std::uint64_t offset,
                                  std::size_t chunk_bytes, std::size_t block) {
  const std::uint64_t start = std::min(offset, recording.size);
  LineReader reader(recording.fd.get(), start, recording.size, kMaxRecordingLineBytes, block);

  auto at_line_start = starts_line(recording.fd.get(), start);
  if (!at_line_start.ok()) {
    return Result<Json>::failure(at_line_start.error(), at_line_start.error_kind());
  }
  if (!at_line_start.value()) {
    auto rest = reader.next();  // the end of a line begun before the offset, not a line of its own
    if (!rest.ok()) return Result<Json>::failure(rest.error(), rest.error_kind());
  }
  // Measured after the partial line, so that line uses up none of chunk_bytes.
  const std::uint64_t first = reader.offset();

  Json samples = Json::array();
  std::uint64_t skipped = 0;
  // The limit is tested only before a line is read, so the last line may run past it: with 60-byte
  // lines and chunk_bytes 100, two lines are taken and next_offset is first + 120.
  while (reader.offset() - first < chunk_bytes) {
    auto item = reader.next();
    if (!item.ok()) return Result<Json>::failure(item.error(), item.error_kind());
    if (!item.value()) break;
    std::optional<Json> sample;
    if (item.value()->kind == LineReader::Kind::Line) sample = recording_sample(item.value()->text);
    if (sample) {
      samples.push_back(std::move(*sample));
    } else {
      // Over-long and unterminated lines are counted here too.
      ++skipped;
    }
  }
  const std::uint64_t next = reader.offset();
  return Json{{"samples", std::move(samples)},
              {"next_offset", next},
              {"size_bytes", recording.size},
              {"skipped", skipped},
              {"done", next >= recording.size}};
}

}  // namespace zelk
