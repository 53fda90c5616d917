#pragma once

#include <string>

#include "base/unique_fd.hpp"

namespace zelk::sim {

// Tells when a file is opened, through inotify, so a host waiting for the program to open its
// port can sleep until it does instead of looking on a timer. Where inotify is not available
// `fd()` is -1 and the caller keeps looking on its timer.
class OpenWatch {
 public:
  OpenWatch();

  // Watches `path` from now on, in place of whatever was watched before.
  void watch(const std::string& path);
  // Readable once the watched file has been opened since the last `drain()`; -1 when unavailable.
  int fd() const { return watch_ >= 0 ? notify_.get() : -1; }
  // Forgets the opens seen so far.
  void drain() const;

 private:
  UniqueFd notify_;
  int watch_ = -1;
};

}  // namespace zelk::sim
