#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace zelk {

// A new file written beside the file it is to replace, put in its place only when complete,
// so the target is either the old file or the whole new one. It is named in a short form of
// its own whatever the target is called (it fits the name limit whenever the target's name
// does), holds a lock while written, keeps the permission bits of the file it replaces (a 0600
// file stays 0600), and is removed unless it was put in place.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();

  Status create_beside(const std::filesystem::path& target);
  Status write(std::string_view text);
  // Flushes to the disk and puts the file in place of `target`.
  Status place_as(const std::filesystem::path& target);

 private:
  UniqueFd fd_;
  std::filesystem::path path_;
};

// Removes what writers killed part-way (SIGKILL, a power cut) left in `folder`: a part file
// whose lock can be taken has no writer any more.
void remove_abandoned_parts(const std::filesystem::path& folder);

// Replaces `target` with `text` through a ReplacingFile, first clearing the abandoned parts
// beside it.
Status replace_whole(const std::filesystem::path& target, std::string_view text);

}  // namespace zelk
