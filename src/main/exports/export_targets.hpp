#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// The files the user chose in the save dialog, each behind a single-use token: the page names
// a token, never a path, so it cannot make the backend write anywhere the user did not choose.
class ExportTargets {
 public:
  // One dialog is open at a time; a few choices never used are kept, the oldest let go first.
  static constexpr std::size_t kMaxWaiting = 8;

  // A new token for `path`: 32 hexadecimal digits from the system's random source.
  std::string issue(std::filesystem::path path);

  // The path behind `token`, which is used up; nullopt for a token never issued or already used.
  std::optional<std::filesystem::path> take(std::string_view token);

 private:
  struct Entry {
    std::string token;
    std::filesystem::path path;
  };
  std::mutex mutex_;
  std::vector<Entry> waiting_;
};

inline constexpr const char* kExportTargetUnknownText =
    "Choose the file to export to again: this choice is used or unknown";

}  // namespace zelk
