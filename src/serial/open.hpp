#pragma once

#include <string>

#include "serial/result.hpp"

namespace zelk::serial {

// An open, configured serial device. Move-only; closing it releases the device and its lock.
class OpenPort {
 public:
  OpenPort() = default;
  explicit OpenPort(int fd) : fd_(fd) {}
  OpenPort(OpenPort&& other) noexcept;
  OpenPort& operator=(OpenPort&& other) noexcept;
  OpenPort(const OpenPort&) = delete;
  OpenPort& operator=(const OpenPort&) = delete;
  ~OpenPort();

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void close();

 private:
  int fd_ = -1;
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
Result<OpenPort> open(const std::string& path, ModemLines& lines);
Result<OpenPort> open(const std::string& path);

}  // namespace zelk::serial
