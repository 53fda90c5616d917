#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zelk {

// Bytes asked of the file at a time.
inline constexpr std::size_t kLineReadBlock = 64 * 1024;

// Reads the lines of a file between two offsets in bounded memory: at most one line of
// `max_line` bytes and one block are held, however long a line in the file is. A line longer
// than that is passed over without being kept, and reading goes on after its line feed.
class LineReader {
 public:
  enum class Kind {
    Line,          // a whole line, without its line feed
    TooLong,       // a line over the limit, passed over up to and including its line feed
    Unterminated,  // text after the last line feed: a line cut off by the end
  };
  struct Item {
    Kind kind;
    std::string_view text;  // for Line and Unterminated; valid until the next call
    std::uint64_t end;      // the offset just past this item
  };

  // Reads `fd` (with pread, so its file position is left alone) from `begin` up to `end`.
  LineReader(int fd, std::uint64_t begin, std::uint64_t end, std::size_t max_line,
             std::size_t block = kLineReadBlock);

  // The next item; nullopt at the end; the system's text when a read fails.
  Result<std::optional<Item>> next();

  // Where the next item starts.
  std::uint64_t offset() const { return offset_; }

 private:
  // Reads one more block behind what is held; false at the end.
  Result<bool> fill();
  Result<std::optional<Item>> pass_over_long_line();

  int fd_;
  std::uint64_t offset_;   // file offset of buffer_[head_]
  std::uint64_t read_at_;  // file offset of buffer_[tail_]
  std::uint64_t end_;
  std::size_t max_line_;
  std::size_t block_;
  std::size_t capacity_;  // the most the buffer grows to
  std::vector<char> buffer_;
  std::size_t head_ = 0;     // first byte not yet handed out
  std::size_t tail_ = 0;     // one past the last byte read
  std::size_t scanned_ = 0;  // bytes from head_ already known to hold no line feed
};

}  // namespace zelk
