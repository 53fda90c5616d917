#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk::elm327 {

// Spots an ELM327 in what a port sends before any hello: its banner ("ELM327 v1.5") or a "?"
// answer, and its ">" prompt. Only the first kLookBytes are looked at; a JSON line (the
// interface's) ends the look without a verdict.
class AdapterSigns {
 public:
  static constexpr std::size_t kLookBytes = 4096;

  // Takes the next bytes received; true once the signs are complete.
  bool push(std::string_view bytes);
  bool seen() const { return prompt_ && (banner_ || question_); }

 private:
  void finish_segment();

  std::string segment_;  // the text since the last line end, at most a short line of it
  std::size_t looked_ = 0;
  bool interface_ = false;
  bool prompt_ = false;
  bool banner_ = false;
  bool question_ = false;
};

}  // namespace zelk::elm327
