#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace zelk::sim {

// A command is at most 31 bytes; a longer line is noise and is discarded at its line feed.
inline constexpr std::size_t kCommandLimit = 256;

// Cuts what the program writes to the port into command lines.
class CommandReader {
 public:
  using Heard = std::function<void(const std::string& command)>;

  // `end` closes a command: a line feed for the interface, a carriage return for an ELM327.
  explicit CommandReader(char end = '\n') : end_(end) {}

  // Reads everything `fd` holds now and hands each complete line, without its end, to
  // `heard`. A partial line waits for the next read.
  void read_from(int fd, const Heard& heard);

  // Forgets a partial line: the connection it belonged to has ended.
  void clear();

 private:
  char end_;
  std::string line_;
  bool overflow_ = false;  // the current line passed kCommandLimit
};

}  // namespace zelk::sim
