#include "serial/framer.hpp"

#include <cstring>

#include "base/utf8.hpp"

namespace zelk::serial {
namespace {

std::string finished_line(std::string_view bytes) {
  // A carriage return is never part of a multi-byte sequence, so stripping the raw bytes
  // gives the same text as stripping the decoded one.
  while (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  return utf8_lossy(bytes);
}

}  // namespace

std::vector<std::string> Framer::push(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const void* feed = std::memchr(bytes.data(), '\n', bytes.size());
    if (feed == nullptr) {
      keep(bytes);
      break;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(feed) - bytes.data());
    const std::string_view segment = bytes.substr(0, length);
    if (!overflow_ && buffer_.empty() && segment.size() <= kLongestLine) {
      lines.push_back(finished_line(segment));  // whole line in this block: decode in place
    } else {
      keep(segment);
      if (!overflow_) lines.push_back(finished_line(buffer_));
      buffer_.clear();
    }
    overflow_ = false;
    bytes.remove_prefix(length + 1);
  }
  return lines;
}

void Framer::keep(std::string_view bytes) {
  if (overflow_) return;
  const std::size_t room = kLongestLine - buffer_.size();
  if (bytes.size() > room) {
    buffer_.append(bytes.substr(0, room));
    overflow_ = true;
  } else {
    buffer_.append(bytes);
  }
}

}  // namespace zelk::serial
