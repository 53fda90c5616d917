#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/result.hpp"
#include "main/router.hpp"

namespace zelk {

// Bytes read from each end of a recording to describe it: a recording holds about one line a
// second, so the ends give its first and last times without reading the whole file.
inline constexpr std::size_t kRecordingEndBytes = 1024 * 1024;

// The recordings in `folder`, newest first: [{"name", "size_bytes", "started_ms",
// "duration_ms", "device_uuid", "samples", "firmware", "adapter", "vehicle_name", "continues",
// "label", "label_unreadable"}]. Only regular files with a recording's name are listed.
// "started_ms", "device_uuid", the interface's "firmware", the "adapter" the link's hello
// named, the "vehicle_name" and the recording it
// "continues" after an unplug come from the first sample with a whole-number "timestamp_ms",
// "duration_ms" from the last one; "samples" is counted only when the head holds the whole
// file; "label" is the name a person gave it. What cannot be read is null. A folder not yet
// made gives [].
Result<Json> list_recordings(const std::filesystem::path& folder,
                             std::size_t end_bytes = kRecordingEndBytes);

// The same list, kept from one listing to the next: a recording is read again only when its
// file changed (another inode, size or modification time), so listing the folder again costs a
// look at each file rather than a read of its ends. Labels are read every time.
class RecordingList {
 public:
  Result<Json> list(const std::filesystem::path& folder,
                    std::size_t end_bytes = kRecordingEndBytes);
  // Up to `limit` entries of the list from `offset` on, and how many the folder holds:
  // {"recordings": [entry], "total"}. Only those entries' files are read, so a page costs a look
  // at each file and a read of the page's own. A page ends with a whole drive: when its last
  // recording goes on from the next one after an unplug, that one comes too, and so on.
  Result<Json> page(const std::filesystem::path& folder, std::uint64_t offset, std::uint64_t limit,
                    std::size_t end_bytes = kRecordingEndBytes);

 private:
  Result<Json> entries(const std::filesystem::path& folder, std::uint64_t offset,
                       std::uint64_t limit, std::size_t end_bytes);

  struct Known {
    std::uint64_t inode;
    std::uint64_t size;
    std::int64_t modified_ns;
    Json entry;  // without its label
  };
  std::mutex mutex_;
  std::filesystem::path folder_;
  std::size_t end_bytes_ = 0;
  std::unordered_map<std::string, Known> known_;
};

}  // namespace zelk
