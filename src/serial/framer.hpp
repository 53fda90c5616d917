#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::serial {

// Cuts a received byte stream into lines at each line feed. A line keeps at most
// kLongestLine bytes before its line feed; a longer one is dropped whole, silently.
class Framer {
 public:
  // Bounds the memory one unterminated line can take; device lines are far shorter.
  static constexpr std::size_t kLongestLine = 4096;

  // The complete lines in `bytes`, in order, decoded as UTF-8 (each invalid sequence becomes
  // U+FFFD) with all trailing carriage returns removed. Lines may be empty. Bytes after the
  // last line feed wait for the next call.
  std::vector<std::string> push(std::string_view bytes);

 private:
  void keep(std::string_view bytes);

  std::string buffer_;  // the unfinished line, at most kLongestLine bytes; storage is reused
  bool overflow_ = false;
};

}  // namespace zelk::serial
