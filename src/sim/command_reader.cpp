/*
 * Collects bytes across reads into lines and passes on those that fit.
 */
#include "sim/command_reader.hpp"

#include <unistd.h>

namespace zelk::sim {

void CommandReader::read_from(int fd, const Heard& heard) {
  char buffer[512];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != end_) {
        // A line of exactly 256 bytes still passes; the 257th byte condemns the whole line.
        if (line_.size() < kCommandLimit) {
          line_.push_back(buffer[i]);
        } else {
          overflow_ = true;
        }
        continue;
      }
      if (!overflow_) heard(line_);
      clear();
    }
  }
}

void CommandReader::clear() {
  line_.clear();
  overflow_ = false;
}

}  // namespace zelk::sim
