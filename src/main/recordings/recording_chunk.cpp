#include "main/recordings/recording_chunk.hpp"

#include <unistd.h>

#include <cerrno>

#include "base/errno_text.hpp"
#include "base/utf8.hpp"
#include "main/json/json_depth.hpp"
#include "main/json/json_tape.hpp"
#include "main/recordings/telemetry_log_state.hpp"

namespace zelk {

std::optional<Json> recording_sample(std::string_view line) {
  if (!is_valid_utf8(line) || exceeds_json_depth(line)) return std::nullopt;
  Json sample = Json::parse(line.begin(), line.end(), nullptr, false);
  if (sample.is_discarded() || !sample.is_object()) return std::nullopt;
  return sample;
}

bool is_recording_sample(std::string_view line) {
  if (!is_valid_utf8(line) || exceeds_json_depth(line)) return false;
  // The quick reader takes the common form; the full parser decides the rest.
  thread_local JsonTape tape;
  if (tape.read(line)) return tape.node(JsonTape::kRoot).kind == JsonTape::Kind::Object;
  const auto first = line.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && line[first] == '{' &&
         Json::accept(line.begin(), line.end());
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
  // One call reads at most this far past where its lines begin: the chunk, and room for the
  // longest line that may start at its end. A longer line is counted where it begins and passed
  // over a window at a time, never read through in one call.
  const std::uint64_t window = std::uint64_t{chunk_bytes} + kMaxRecordingLineBytes + 1;
  const auto window_end = [&recording, window](std::uint64_t from) {
    return std::min(recording.size, from + std::min(window, recording.size - from));
  };
  const auto answer = [&recording](Json samples, std::uint64_t next, std::uint64_t skipped) {
    return Json{{"samples", std::move(samples)},
                {"next_offset", next},
                {"size_bytes", recording.size},
                {"skipped", skipped},
                {"done", next >= recording.size}};
  };
  const std::uint64_t start = std::min(offset, recording.size);

  auto at_line_start = starts_line(recording.fd.get(), start);
  if (!at_line_start.ok()) {
    return Result<Json>::failure(at_line_start.error(), at_line_start.error_kind());
  }
  std::uint64_t first = start;
  if (!at_line_start.value()) {
    // The end of a line begun before the offset, not a line of its own (counted where it began).
    const std::uint64_t rest_end = window_end(start);
    LineReader rest(recording.fd.get(), start, rest_end, kMaxRecordingLineBytes, block);
    auto item = rest.next();
    if (!item.ok()) return Result<Json>::failure(item.error(), item.error_kind());
    if (rest.offset() == rest_end && rest_end < recording.size) {
      auto ended = starts_line(recording.fd.get(), rest_end);
      if (!ended.ok()) return Result<Json>::failure(ended.error(), ended.error_kind());
      if (!ended.value()) return answer(Json::array(), rest_end, 0);  // still inside it
    }
    first = rest.offset();
  }

  const std::uint64_t lines_end = window_end(first);
  LineReader reader(recording.fd.get(), first, lines_end, kMaxRecordingLineBytes, block);
  Json samples = Json::array();
  std::uint64_t skipped = 0;
  while (reader.offset() - first < chunk_bytes) {
    auto item = reader.next();
    if (!item.ok()) return Result<Json>::failure(item.error(), item.error_kind());
    if (!item.value()) break;
    std::optional<Json> sample;
    if (item.value()->kind == LineReader::Kind::Line) sample = recording_sample(item.value()->text);
    if (sample) {
      samples.push_back(std::move(*sample));
    } else {
      ++skipped;
    }
  }
  return answer(std::move(samples), reader.offset(), skipped);
}

}  // namespace zelk
