#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// The serial line log file, shared between the log commands and every reader thread.
// All access goes through its own lock, held for one whole line at a time.
class SerialLogHandle {
 public:
  // Writes `line` and a line feed when a log is open. When the write fails the log is
  // closed and the returned text ("File logging stopped: " + reason) is for serial-log-error.
  std::optional<std::string> write_line(std::string_view line);
};

// The managed state behind start_serial_log / stop_serial_log. Reader threads keep their
// own reference to the handle.
class LogState {
 public:
  std::shared_ptr<SerialLogHandle> handle() const { return handle_; }

 private:
  std::shared_ptr<SerialLogHandle> handle_ = std::make_shared<SerialLogHandle>();
};

}  // namespace zelk
