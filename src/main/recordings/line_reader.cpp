/*
 * Cuts a byte range of a file into lines while holding a bounded buffer. next() searches the held
 * bytes for a line feed and calls fill() for another block when there is none; once more than
 * max_line_ bytes are held without one, pass_over_long_line() drops them block by block. head_ and
 * tail_ index the buffer, and offset_ moves together with head_ so that it gives the file position
 * of the next item.
 */
#include "main/recordings/line_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/errno_text.hpp"

namespace zelk {

// A block of 0 becomes 1, since a read of zero bytes would be taken for the end of the file; an
// end before begin gives an empty range.
LineReader::LineReader(int fd, std::uint64_t begin, std::uint64_t end, std::size_t max_line,
                       std::size_t block)
    : fd_(fd),
      offset_(begin),
      read_at_(begin),
      end_(end < begin ? begin : end),
      max_line_(max_line),
      block_(block == 0 ? 1 : block),
      // A line at the limit and the byte that shows it goes no further, plus one block.
      capacity_(max_line + 1 + block_) {}

Result<bool> LineReader::fill() {
  if (read_at_ >= end_) return false;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block_, end_ - read_at_));
  if (tail_ + wanted > buffer_.size() && head_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + head_, tail_ - head_);
    tail_ -= head_;
    head_ = 0;
  }
  // The buffer grows with what is read: a short file or short lines never cost the room the
  // longest line would.
  if (tail_ + wanted > buffer_.size()) {
    // next() calls fill() only with at most max_line_ bytes held, so after the move above the held
    // bytes plus one block fit in capacity_.
    buffer_.resize(std::min(capacity_, std::max(2 * buffer_.size(), tail_ + wanted)));
  }
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer_.data() + tail_, wanted, static_cast<off_t>(read_at_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Result<bool>::failure(system_error_text(errno), ErrorKind::System);
    if (n == 0) {
      end_ = read_at_;  // the file got shorter: its end is here
      return false;
    }
    tail_ += static_cast<std::size_t>(n);
    read_at_ += static_cast<std::uint64_t>(n);
    return true;
  }
}

Result<std::optional<LineReader::Item>> LineReader::next() {
  using Next = Result<std::optional<Item>>;
  for (;;) {
    const char* start = buffer_.data() + head_;
    const std::size_t held = tail_ - head_;
    // Nothing held yet: the buffer may not be there at all.
    const void* feed =
        held > scanned_ ? std::memchr(start + scanned_, '\n', held - scanned_) : nullptr;
    if (feed != nullptr) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(feed) - start);
      head_ += length + 1;
      scanned_ = 0;
      offset_ += length + 1;
      // A line can pass the limit with its feed already held: with max_line_ 10 and block_ 8, 9
      // held bytes grow to 17, and a feed at index 12 gives length 12.
      if (length > max_line_) return Next(Item{Kind::TooLong, {}, offset_});
      return Next(Item{Kind::Line, std::string_view(start, length), offset_});
    }
    scanned_ = held;
    if (held > max_line_) return pass_over_long_line();
    auto more = fill();
    if (!more.ok()) return Next::failure(more.error(), more.error_kind());
    if (more.value()) continue;
    if (held == 0) return Next(std::nullopt);
    head_ = tail_;
    scanned_ = 0;
    offset_ += held;
    return Next(Item{Kind::Unterminated, std::string_view(start, held), offset_});
  }
}

Result<std::optional<LineReader::Item>> LineReader::pass_over_long_line() {
  using Next = Result<std::optional<Item>>;
  for (;;) {
    offset_ += tail_ - head_;
    head_ = tail_ = scanned_ = 0;
    auto more = fill();
    if (!more.ok()) return Next::failure(more.error(), more.error_kind());
    // A long line cut off by the end is TooLong too, not Unterminated.
    if (!more.value()) return Next(Item{Kind::TooLong, {}, offset_});
    const void* feed = std::memchr(buffer_.data(), '\n', tail_);
    if (feed == nullptr) continue;
    const auto length = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_.data());
    // Bytes behind the feed stay held as the start of the next line.
    head_ = length + 1;
    offset_ += length + 1;
    return Next(Item{Kind::TooLong, {}, offset_});
  }
}

}  // namespace zelk
