/*
 * Owns the file of the running recording and appends one line of canonical JSON per sample.
 * `start` opens the file, `append_text` serialises into a reused buffer that `write_line` sends
 * out, and `stop` closes it. Whether `file_` is valid is the only record of an active recording,
 * and each public method takes the lock before looking at it.
 */
#include "main/recordings/telemetry_log_state.hpp"

#include <sys/stat.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "main/files/file_write.hpp"
#include "main/files/stamped_file.hpp"
#include "main/json/canonical_json.hpp"
#include "main/json/json_text.hpp"

namespace zelk {

Result<std::string> TelemetryLogState::start(const DocumentsFolder& documents) {
  std::lock_guard lock(mutex_);
  // Tested before a file is created, so a second start leaves no stray file and the running
  // recording goes on.
  if (file_.valid()) return Result<std::string>::failure(kRecordingAlreadyActiveText);
  auto created = create_stamped_file(documents, kRecordingFolderName, ".ndjson",
                                     std::chrono::system_clock::now());
  if (!created.ok()) return Result<std::string>::failure(created.error());
  file_ = std::move(created.value().fd);
  return std::move(created.value().display_path);
}

Status TelemetryLogState::append_text(std::string_view sample_json) {
  std::lock_guard lock(mutex_);
  if (!file_.valid()) return Status::failure(kNoRecordingText);
  line_.clear();
  switch (write_canonical_json_text(sample_json, line_, kMaxRecordingLineBytes)) {
    case TextWrite::Written:
      return write_line(true);
    case TextWrite::TooLarge:
      return write_line(false);
    case TextWrite::NotTaken:
      break;
  }
  // The `false` turns exceptions off: bad text comes back as a discarded value and becomes an
  // ordinary failure.
  const auto sample = nlohmann::json::parse(sample_json, nullptr, false);
  if (sample.is_discarded()) return Status::failure(kSampleNotJsonText);
  return write_line(write_canonical_json_within(sample, line_, kMaxRecordingLineBytes));
}

Status TelemetryLogState::write_line(bool fits) {
  Status written =
      fits ? append_whole(file_.get(), line_, "\n") : Status::failure(kSampleTooLargeText);
  // The buffer is reused between samples; one outsized string must not stay allocated.
  if (line_.capacity() > 2 * kMaxRecordingLineBytes) line_ = std::string();
  return written;
}

bool TelemetryLogState::writes_to(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  struct stat open {};
  struct stat named {};
  // `lstat` does not follow a symbolic link, so a link that points to the open recording does not
  // match; device and inode together identify the file.
  return file_.valid() && ::fstat(file_.get(), &open) == 0 && ::lstat(file.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void TelemetryLogState::stop() {
  std::lock_guard lock(mutex_);
  file_.reset();
}

}  // namespace zelk
