#include "main/recordings/recording_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/errno_text.hpp"
#include "base/utf8.hpp"
#include "main/json/json_depth.hpp"
#include "main/json/json_tape.hpp"

#include "main/recordings/line_reader.hpp"
#include "main/recordings/recording_chunk.hpp"
#include "main/recordings/recording_commands.hpp"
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
  Json adapter;       // the name the link's hello gave, when the recording started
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

// The string at `keys` from the root of `tape`, or null.
Json tape_text_at(const JsonTape& tape, std::initializer_list<const char*> keys) {
  std::uint32_t at = JsonTape::kRoot;
  for (const char* key : keys) {
    at = tape.member(at, key);
    if (at == JsonTape::kNone) return nullptr;
  }
  const JsonTape::Node& node = tape.node(at);
  return node.kind == JsonTape::Kind::String ? Json(std::string(node.text)) : Json(nullptr);
}

// What the quick reader makes of a line, when it can tell: nullopt when it cannot (the full
// parser then decides), else the timed sample or none.
std::optional<std::optional<Timed>> timed_from_tape(std::string_view line) {
  thread_local JsonTape tape;
  if (!is_valid_utf8(line) || exceeds_json_depth(line) || !tape.read(line)) return std::nullopt;
  const std::optional<Timed> none;
  if (tape.node(JsonTape::kRoot).kind != JsonTape::Kind::Object) return none;
  const std::uint32_t time = tape.member(JsonTape::kRoot, "timestamp_ms");
  if (time == JsonTape::kNone || tape.node(time).kind != JsonTape::Kind::Number) return none;
  const std::string_view token = tape.node(time).text;
  if (token.find_first_of(".eE") != std::string_view::npos) return none;  // not a whole number
  std::int64_t ms = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), ms);
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return std::optional<Timed>(Timed{ms, tape_text_at(tape, {"device_uuid"}),
                                    tape_text_at(tape, {"extras", "obd", "firmware"}),
                                    tape_text_at(tape, {"extras", "drive", "adapter"}),
                                    tape_text_at(tape, {"extras", "drive", "vehicle_name"}),
                                    tape_text_at(tape, {"extras", "drive", "continues"})});
}

std::optional<Timed> timed_sample(const LineReader::Item& item) {
  if (item.kind != LineReader::Kind::Line) return std::nullopt;
  if (auto quick = timed_from_tape(item.text)) return *quick;
  const auto sample = recording_sample(item.text);
  if (!sample) return std::nullopt;
  const auto time = sample->find("timestamp_ms");
  if (time == sample->end() || !time->is_number_integer()) return std::nullopt;
  return Timed{time->get<std::int64_t>(),
               text_at(*sample, {"device_uuid"}),
               text_at(*sample, {"extras", "obd", "firmware"}),
               text_at(*sample, {"extras", "drive", "adapter"}),
               text_at(*sample, {"extras", "drive", "vehicle_name"}),
               text_at(*sample, {"extras", "drive", "continues"})};
}

// Where a whole line ends (past its line feed), and its length without it.
struct Line {
  std::uint64_t end;
  std::size_t length;
};

struct Head {
  std::optional<Timed> first;
  std::optional<std::uint64_t> samples;  // when the head is the whole file
  std::vector<Line> lines;               // the same: its lines, which are then the tail's too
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
    if (item.value()->kind == LineReader::Kind::Line) {
      if (is_recording_sample(item.value()->text)) ++samples;
      head.lines.push_back({item.value()->end, item.value()->text.size()});
    }
    if (!head.first) head.first = timed_sample(*item.value());
    if (head.first && limit < recording.size) break;
  }
  if (limit == recording.size) {
    head.samples = samples;
  } else {
    head.lines.clear();
  }
  return head;
}

// The last timed sample of `lines`, read from the last one back, so usually only the last line
// is parsed.
std::optional<Timed> last_of(const OpenRecording& recording, const std::vector<Line>& lines) {
  std::string text;
  for (std::size_t at = lines.size(); at-- > 0;) {
    const Line& line = lines[at];
    text.resize(line.length);
    const std::uint64_t start = line.end - line.length - 1;
    if (::pread(recording.fd.get(), text.data(), text.size(), static_cast<off_t>(start)) !=
        static_cast<ssize_t>(text.size())) {
      return std::nullopt;
    }
    if (auto timed = timed_sample(LineReader::Item{LineReader::Kind::Line, text, line.end})) {
      return timed;
    }
  }
  return std::nullopt;
}

// The last timed sample between `begin` and the end. `whole`: whether `begin` starts a line
// (else the first line is only a part).
std::optional<Timed> last_in(const OpenRecording& recording, std::uint64_t begin, bool whole) {
  LineReader reader(recording.fd.get(), begin, recording.size, kMaxRecordingLineBytes);
  std::vector<Line> lines;
  for (;;) {
    auto item = reader.next();
    if (!item.ok()) return std::nullopt;
    if (!item.value()) break;
    if (whole && item.value()->kind == LineReader::Kind::Line) {
      lines.push_back({item.value()->end, item.value()->text.size()});
    }
    whole = true;
  }
  return last_of(recording, lines);
}

// The last timed sample of the last `end_bytes`, looked for in a window at the end that grows
// only while it holds none: a long recording costs its last block, not its whole tail.
std::optional<Timed> read_last(const OpenRecording& recording, std::size_t end_bytes) {
  const std::uint64_t begin = recording.size > end_bytes ? recording.size - end_bytes : 0;
  for (std::uint64_t window = kLineReadBlock;; window *= 2) {
    const std::uint64_t from = recording.size - begin > window ? recording.size - window : begin;
    if (auto last = last_in(recording, from, from == 0)) return last;
    if (from == begin) return std::nullopt;
  }
}

struct Listed {
  std::string name;
  std::uint64_t inode;
  std::uint64_t size;  // from the folder, for a file that cannot be opened
  std::int64_t modified_ns;
};

// What the recording's ends say of it; its label is added apart.
Json describe(const fs::path& folder, const Listed& listed, std::size_t end_bytes) {
  Json entry{{"name", listed.name},    {"size_bytes", listed.size}, {"started_ms", nullptr},
             {"duration_ms", nullptr}, {"device_uuid", nullptr},    {"samples", nullptr},
             {"firmware", nullptr},    {"adapter", nullptr},        {"vehicle_name", nullptr},
             {"continues", nullptr},   {"label", nullptr},          {"label_unreadable", false}};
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
  entry["adapter"] = head.first->adapter;
  entry["vehicle_name"] = head.first->vehicle_name;
  entry["continues"] = head.first->continues;
  const auto last = head.samples ? last_of(recording, head.lines) : read_last(recording, end_bytes);
  if (last) {
    entry["duration_ms"] = last->timestamp_ms - head.first->timestamp_ms;
  }
  return entry;
}

// `labels`: the label files the folder held when it was looked at; only those are opened.
void add_label(const fs::path& folder, const std::unordered_set<std::string>& labels, Json& entry) {
  const std::string& name = entry["name"].get_ref<const std::string&>();
  const StoredLabel label = labels.contains(label_file_name(name))
                                ? read_label(folder, name)
                                : StoredLabel{StoredLabel::Kind::None, {}};
  entry["label"] = label.kind == StoredLabel::Kind::Text ? Json(label.text) : Json(nullptr);
  entry["label_unreadable"] = label.kind == StoredLabel::Kind::Unreadable;
}

// Newest first: names differ only in their nanosecond counts, which have no leading zeros, so
// a longer count is a later one.
bool newer(const Listed& a, const Listed& b) {
  if (a.name.size() != b.name.size()) return a.name.size() > b.name.size();
  return a.name > b.name;
}

struct FolderContent {
  std::vector<Listed> recordings;  // newest first
  std::unordered_set<std::string> labels;
};

bool is_label_name(std::string_view name) {
  constexpr std::string_view kSuffix = ".label";
  return name.size() > kSuffix.size() && name.substr(name.size() - kSuffix.size()) == kSuffix;
}

// The regular files by a recording's name in `folder`, and the names of its label files; a
// folder not yet made holds none.
Result<FolderContent> listed_in(const fs::path& folder) {
  using Found = Result<FolderContent>;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return FolderContent{};
    return Found::failure(system_error_text(errno), ErrorKind::System);
  }
  const int dir_fd = ::dirfd(dir);
  FolderContent content;
  std::vector<Listed>& found = content.recordings;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (is_label_name(name)) {
      content.labels.insert(std::move(name));
      continue;
    }
    struct stat info {};
    // Not followed: a link by a recording's name is not a recording, wherever it points.
    if (!is_recording_name(name) ||
        ::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      errno = 0;
      continue;
    }
    found.push_back(
        {std::move(name), static_cast<std::uint64_t>(info.st_ino),
         static_cast<std::uint64_t>(info.st_size),
         static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec});
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return Found::failure(system_error_text(error), ErrorKind::System);
  std::sort(found.begin(), found.end(), newer);
  return content;
}

}  // namespace

Result<Json> list_recordings(const fs::path& folder, std::size_t end_bytes) {
  RecordingList list;
  return list.list(folder, end_bytes);
}

Result<Json> RecordingList::list(const fs::path& folder, std::size_t end_bytes) {
  auto listed = entries(folder, 0, SIZE_MAX, end_bytes);
  if (!listed.ok()) return listed;
  return std::move(listed.value()["recordings"]);
}

Result<Json> RecordingList::page(const fs::path& folder, std::uint64_t offset, std::uint64_t limit,
                                 std::size_t end_bytes) {
  return entries(folder, offset, limit, end_bytes);
}

Result<Json> RecordingList::entries(const fs::path& folder, std::uint64_t offset,
                                    std::uint64_t limit, std::size_t end_bytes) {
  auto found = listed_in(folder);
  if (!found.ok()) return Result<Json>::failure(found.error(), found.error_kind());
  std::lock_guard lock(mutex_);
  if (folder != folder_ || end_bytes != end_bytes_) {
    known_.clear();
    folder_ = folder;
    end_bytes_ = end_bytes;
  }
  std::vector<Listed>& recordings = found.value().recordings;
  const std::uint64_t begin = std::min<std::uint64_t>(offset, recordings.size());
  std::uint64_t end = begin + std::min<std::uint64_t>(limit, recordings.size() - begin);
  std::size_t added = 0;
  std::unordered_map<std::string, Known> kept;
  kept.reserve(recordings.size());
  Json list = Json::array();
  for (std::uint64_t at = 0; at < recordings.size(); ++at) {
    Listed& listed = recordings[at];
    const auto before = known_.find(listed.name);
    if (at < begin || at >= end) {
      // Outside the page: what was read stays, checked against the file when it is shown.
      if (before != known_.end()) kept.emplace(std::move(listed.name), std::move(before->second));
      continue;
    }
    Known known = before != known_.end() && before->second.inode == listed.inode &&
                          before->second.size == listed.size &&
                          before->second.modified_ns == listed.modified_ns
                      ? std::move(before->second)
                      : Known{listed.inode, listed.size, listed.modified_ns,
                              describe(folder, listed, end_bytes)};
    Json entry = known.entry;
    // A page ends with a whole drive: the older parts its last recording goes on from come too.
    const Json& continues = known.entry.at("continues");
    if (at + 1 == end && end < recordings.size() && added < kMaxDriveParts &&
        continues.is_string() && continues.get_ref<const std::string&>() == recordings[end].name) {
      ++end;
      ++added;
    }
    add_label(folder, found.value().labels, entry);
    list.push_back(std::move(entry));
    kept.emplace(std::move(listed.name), std::move(known));
  }
  // Only what the folder holds now is kept.
  known_ = std::move(kept);
  return Json{{"recordings", std::move(list)}, {"total", recordings.size()}};
}

}  // namespace zelk
