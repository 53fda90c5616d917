#include "main/recordings/recording_listing.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "main/line_reader.hpp"
#include "main/recordings/recording_chunk.hpp"
#include "main/recordings/recording_files.hpp"
#include "main/recordings/recording_labels.hpp"
#include "main/recordings/recording_name.hpp"
#include "main/recordings/telemetry_log_state.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;

struct Timed {
  std::int64_t timestamp_ms;
  Json device_uuid;
  Json firmware;      // the interface's, from its hello
  Json vehicle_name;  // the active profile's when the recording started
  Json continues;     // the recording this one goes on from after an unplug
};

Json text_at(const Json& object, std::initializer_list<const char*> keys) {
  const Json* at = &object;
  for (const char* key : keys) {
    if (!at->is_object()) return nullptr;
    const auto found = at->find(key);
    if (found == at->end()) return nullptr;
    at = &*found;
  }
  return at->is_string() ? *at : Json(nullptr);
}

std::optional<Timed> timed_sample(const LineReader::Item& item) {
  if (item.kind != LineReader::Kind::Line) return std::nullopt;
  const auto sample = recording_sample(item.text);
  if (!sample) return std::nullopt;
  const auto time = sample->find("timestamp_ms");
  if (time == sample->end() || !time->is_number_integer()) return std::nullopt;
  return Timed{time->get<std::int64_t>(), text_at(*sample, {"device_uuid"}),
               text_at(*sample, {"extras", "obd", "firmware"}),
               text_at(*sample, {"extras", "drive", "vehicle_name"}),
               text_at(*sample, {"extras", "drive", "continues"})};
}

struct Head {
  std::optional<Timed> first;
  std::optional<std::uint64_t> samples;  // when the head is the whole file
};

Head read_head(const OpenRecording& recording, std::size_t end_bytes) {
  Head head;
  const std::uint64_t limit = std::min<std::uint64_t>(recording.size, end_bytes);
  LineReader reader(recording.fd.get(), 0, limit, kMaxRecordingLineBytes);
  std::uint64_t samples = 0;
  for (;;) {
    auto item = reader.next();
    if (!item.ok()) return {};
    if (!item.value()) break;
    if (item.value()->kind == LineReader::Kind::Line && recording_sample(item.value()->text)) {
      ++samples;
    }
    if (!head.first) head.first = timed_sample(*item.value());
    if (head.first && limit < recording.size) break;
  }
  if (limit == recording.size) head.samples = samples;
  return head;
}

std::optional<Timed> read_last(const OpenRecording& recording, std::size_t end_bytes) {
  const std::uint64_t begin = recording.size > end_bytes ? recording.size - end_bytes : 0;
  LineReader reader(recording.fd.get(), begin, recording.size, kMaxRecordingLineBytes);
  bool whole = begin == 0;  // the first line of a tail that starts mid-file is only a part
  std::optional<Timed> last;
  for (;;) {
    auto item = reader.next();
    if (!item.ok() || !item.value()) return last;
    if (whole) {
      if (auto timed = timed_sample(*item.value())) last = std::move(timed);
    }
    whole = true;
  }
}

struct Listed {
  std::string name;
  std::uint64_t size;  // from the folder, for a file that cannot be opened
};

Json describe(const fs::path& folder, const Listed& listed, std::size_t end_bytes) {
  Json entry{{"name", listed.name},    {"size_bytes", listed.size}, {"started_ms", nullptr},
             {"duration_ms", nullptr}, {"device_uuid", nullptr},    {"samples", nullptr},
             {"firmware", nullptr},    {"vehicle_name", nullptr},   {"continues", nullptr},
             {"label", nullptr},       {"label_unreadable", false}};
  const StoredLabel label = read_label(folder, listed.name);
  if (label.kind == StoredLabel::Kind::Text) entry["label"] = label.text;
  entry["label_unreadable"] = label.kind == StoredLabel::Kind::Unreadable;
  auto opened = open_recording(folder, listed.name);
  if (!opened.ok()) return entry;
  const OpenRecording& recording = opened.value();
  entry["size_bytes"] = recording.size;
  const Head head = read_head(recording, end_bytes);
  if (head.samples) entry["samples"] = *head.samples;
  if (!head.first) return entry;
  entry["started_ms"] = head.first->timestamp_ms;
  entry["device_uuid"] = head.first->device_uuid;
  entry["firmware"] = head.first->firmware;
  entry["vehicle_name"] = head.first->vehicle_name;
  entry["continues"] = head.first->continues;
  if (const auto last = read_last(recording, end_bytes)) {
    entry["duration_ms"] = last->timestamp_ms - head.first->timestamp_ms;
  }
  return entry;
}

// Newest first: names differ only in their nanosecond counts, which have no leading zeros, so
// a longer count is a later one.
bool newer(const Listed& a, const Listed& b) {
  if (a.name.size() != b.name.size()) return a.name.size() > b.name.size();
  return a.name > b.name;
}

}  // namespace

Result<Json> list_recordings(const fs::path& folder, std::size_t end_bytes) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return Json::array();
  if (ec) return Result<Json>::failure(ec.message(), ErrorKind::System);

  std::vector<Listed> found;
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    if (ec) return Result<Json>::failure(ec.message(), ErrorKind::System);
    const fs::directory_entry& entry = *entries;
    std::string name = entry.path().filename().string();
    std::error_code ignored;
    // symlink_status: a link by a recording's name is not a recording, wherever it points.
    if (!is_recording_name(name) || !fs::is_regular_file(entry.symlink_status(ignored))) continue;
    const std::uintmax_t size = entry.file_size(ignored);
    found.push_back({std::move(name), ignored ? 0 : static_cast<std::uint64_t>(size)});
  }
  if (ec) return Result<Json>::failure(ec.message(), ErrorKind::System);
  std::sort(found.begin(), found.end(), newer);

  Json list = Json::array();
  for (const Listed& listed : found) list.push_back(describe(folder, listed, end_bytes));
  return list;
}

}  // namespace zelk
