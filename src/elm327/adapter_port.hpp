#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelk::elm327 {

// An ELM327's side of the port: commands end with a carriage return and every answer with the
// ">" prompt. Reads and writes wait at most the given time and see `stop`.
class AdapterPort {
 public:
  // An answer is at most this long. Eight ECUs with 255 codes each print some 15 KB; a bound
  // far above any real answer only stops an adapter that never sends its prompt.
  static constexpr std::size_t kLongestAnswer = std::size_t{1024} * 1024;

  struct Answer {
    // Overlong: the answer passed kLongestAnswer and was dropped whole, up to its prompt.
    enum class Kind { Prompt, Timeout, Stopped, Failed, Overlong };
    Kind kind;
    std::string text;     // Prompt: the answer before the prompt; Failed: the failure's text
    bool padded = false;  // Prompt: NUL bytes were left out of it
    bool talked = false;  // Timeout: bytes came, but no prompt
  };

  AdapterPort(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}

  // True on a serial line; a socket to a Wi-Fi or Bluetooth adapter has no line rate to set.
  bool has_line_rate() const;
  // Sets the line rate and drops what either side had not yet carried.
  Status set_rate(int baud);
  int rate() const { return rate_; }

  // Writes `command` and a carriage return; the failure's text otherwise.
  std::optional<std::string> write(std::string_view command);
  // Reads until the prompt, for at most `wait`.
  Answer read_answer(std::chrono::milliseconds wait);
  // `write` then `read_answer`.
  Answer ask(std::string_view command, std::chrono::milliseconds wait);
  // Waits at most `wait` for the port to say something; only its end or a failure is reported
  // (an idle adapter sends nothing that matters).
  std::optional<Answer> watch(std::chrono::milliseconds wait);

 private:
  int fd_;
  const std::atomic<bool>& stop_;
  int rate_ = 115200;
  std::string pending_;       // bytes after the last prompt
  std::size_t searched_ = 0;  // how much of pending_ is known to hold no prompt
  bool overlong_ = false;     // the answer being read passed the bound: dropped up to its prompt
  bool padded_ = false;       // NUL bytes were left out of the answer being read
};

}  // namespace zelk::elm327
