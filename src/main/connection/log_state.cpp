/*
 * Keeps the serial line log's file behind one mutex, with the descriptor's validity as the sole
 * sign that a log is open.
 */
#include "main/connection/log_state.hpp"

#include <chrono>

#include "main/files/file_write.hpp"
#include "main/files/stamped_file.hpp"

namespace zelk {

Result<std::string> SerialLogHandle::start(const DocumentsFolder& documents) {
  std::lock_guard lock(mutex_);
  if (file_.valid()) return Result<std::string>::failure(kLogAlreadyActiveText);
  auto created =
      create_stamped_file(documents, kLogFolderName, ".log", std::chrono::system_clock::now());
  if (!created.ok()) return Result<std::string>::failure(created.error());
  // Nothing is stored until the file exists, so a failed start leaves logging off and can be tried
  // again.
  file_ = std::move(created.value().fd);
  return std::move(created.value().display_path);
}

void SerialLogHandle::stop() {
  std::lock_guard lock(mutex_);
  file_.reset();
}

std::optional<std::string> SerialLogHandle::write_line(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (!file_.valid()) return std::nullopt;
  const Status written = append_whole(file_.get(), line, "\n");
  if (written.ok()) return std::nullopt;
  // Closing here makes later lines return early above, so one failure is reported once and not
  // again for every line.
  file_.reset();
  return kLogStoppedPrefix + written.error();
}

}  // namespace zelk
