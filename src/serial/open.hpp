#pragma once

#include <string>
#include <utility>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace zelk::serial {

// An open, configured serial device. Move-only; closing it releases the device and its lock.
class OpenPort {
 public:
  OpenPort() = default;
  explicit OpenPort(UniqueFd fd) : fd_(std::move(fd)) {}
  OpenPort(OpenPort&& other) noexcept = default;
  OpenPort& operator=(OpenPort&& other) noexcept;
  ~OpenPort();

  int fd() const { return fd_.get(); }
  bool is_open() const { return fd_.valid(); }
  void close();

 private:
  UniqueFd fd_;
};

// The modem-control lines of an open device. Each call returns 0 or the errno of the failure.
class ModemLines {
 public:
  virtual ~ModemLines() = default;
  virtual int assert_dtr(int fd) = 0;
  virtual int clear_rts(int fd) = 0;
};

// TIOCMBIS / TIOCMBIC on the device.
class SystemModemLines final : public ModemLines {
 public:
  int assert_dtr(int fd) override;
  int clear_rts(int fd) override;
};

// Opens `path` exclusively as a raw 115200 8N1 line without flow control, asserts DTR and
// de-asserts RTS. Errors: "Cannot open " + path + ": " + reason for the open, the lock, the line
// settings and DTR; the bare reason when RTS cannot be de-asserted (the device is released).
// "Permission denied" goes on to name the port's group and how to join it, when that is the cure.
Result<OpenPort> open(const std::string& path, ModemLines& lines);
Result<OpenPort> open(const std::string& path);

}  // namespace zelk::serial
