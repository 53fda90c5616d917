#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "main/files/documents_folder.hpp"

namespace zelk {

// The open recording file, or none. One lock serialises the three commands, so a
// sample is never written into a file that is being closed.
class TelemetryLogState {
 public:
  // Opens a new file under Documents / "ZelkOBD Recordings" and returns its full path.
  Result<std::string> start(const DocumentsFolder& documents);

  // Writes the canonical JSON of a sample given as JSON text (as the bridge receives it) and a
  // line feed: straight from the text when the quick reader takes it, else parsed first. Refuses
  // lines over the size limit without touching the file; a write failure leaves the recording
  // open.
  Status append_text(std::string_view sample_json);

  // Closes the file if one is open.
  void stop();

  // Whether `file` is the one open for recording now (compared by the file, not its name).
  bool writes_to(const std::filesystem::path& file);

 private:
  // Writes line_ (when it fits) and lets go of an outsized buffer; called with the lock held.
  Status write_line(bool fits);

  std::mutex mutex_;
  UniqueFd file_;
  std::string line_;  // serialised sample, reused so large samples don't reallocate each time
};

// Longest accepted line, counted before its line feed.
inline constexpr std::size_t kMaxRecordingLineBytes = 512000;

inline constexpr const char* kRecordingFolderName = "ZelkOBD Recordings";
inline constexpr const char* kRecordingAlreadyActiveText =
    "A telemetry recording is already active";
inline constexpr const char* kNoRecordingText = "No active telemetry recording";
inline constexpr const char* kSampleTooLargeText = "Telemetry sample too large";
inline constexpr const char* kSampleNotJsonText = "Telemetry sample is not valid JSON";

}  // namespace zelk
