/*
 * Records samples to one file at a time, a line of JSON each: start creates the file, append
 * writes to it and stop closes it. Each of the three holds the mutex throughout, so a stop cannot
 * close the file in the middle of an append.
 */
#include "main/telemetry_log_state.hpp"

#include <chrono>

#include "main/canonical_json.hpp"
#include "main/file_write.hpp"
#include "main/stamped_file.hpp"

namespace zelk {

Result<std::string> TelemetryLogState::start(const DocumentsFolder& documents) {
  std::lock_guard lock(mutex_);
  if (file_.valid()) return Result<std::string>::failure(kRecordingAlreadyActiveText);
  auto created = create_stamped_file(documents, kRecordingFolderName, ".ndjson",
                                     std::chrono::system_clock::now());
  if (!created.ok()) return Result<std::string>::failure(created.error());
  file_ = std::move(created.value().fd);
  return std::move(created.value().display_path);
}

Status TelemetryLogState::append(const nlohmann::json& sample) {
  std::lock_guard lock(mutex_);
  if (!file_.valid()) return Status::failure(kNoRecordingText);
  line_.clear();
  // The limit is applied while the line is built in memory, so an outsized sample does not reach
  // the file even in part.
  const bool fits = write_canonical_json_within(sample, line_, kMaxTelemetryLineBytes);
  Status written =
      fits ? append_whole(file_.get(), line_, "\n") : Status::failure(kSampleTooLargeText);
  // The buffer is reused between samples; one outsized string must not stay allocated.
  if (line_.capacity() > 2 * kMaxTelemetryLineBytes) line_ = std::string();
  return written;
}

void TelemetryLogState::stop() {
  std::lock_guard lock(mutex_);
  file_.reset();
}

}  // namespace zelk
