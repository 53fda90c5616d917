#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "main/files/documents_folder.hpp"

namespace zelk {

// The serial line log file, shared between the log commands and every reader thread.
// All access goes through its own lock, held for one whole line at a time, so a stop never
// cuts a line in half.
class SerialLogHandle {
 public:
  // Opens a new file under Documents / "ZelkOBD Logs" and returns its full path.
  Result<std::string> start(const DocumentsFolder& documents);

  // Closes the file if one is open.
  void stop();

  // Writes `line` and a line feed when a log is open. When the write fails the log is
  // closed and the returned text ("File logging stopped: " + reason) is for serial-log-error.
  std::optional<std::string> write_line(std::string_view line);

 private:
  std::mutex mutex_;
  UniqueFd file_;
};

// The managed state behind start_serial_log / stop_serial_log. Reader threads keep their
// own reference to the handle, so logging carries on across reconnects.
class LogState {
 public:
  std::shared_ptr<SerialLogHandle> handle() const { return handle_; }

  Result<std::string> start(const DocumentsFolder& documents) { return handle_->start(documents); }
  void stop() { handle_->stop(); }

 private:
  std::shared_ptr<SerialLogHandle> handle_ = std::make_shared<SerialLogHandle>();
};

inline constexpr const char* kLogFolderName = "ZelkOBD Logs";
inline constexpr const char* kLogAlreadyActiveText = "File logging is already active";
inline constexpr const char* kLogStoppedPrefix = "File logging stopped: ";

}  // namespace zelk
