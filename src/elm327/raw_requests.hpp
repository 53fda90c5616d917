#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "elm327/reply.hpp"

namespace zelk::elm327 {

// The requests the page hands the adapter as they stand ("RAW ATRV", "RAW 010C": the console's
// terminal), one at a time and only while the link's own polling is paused, so they never cut
// into its plan. Each answer goes back as it came, escaped, beside what an OBD answer means as
// the interface would send it. Pure logic; the adapter's firmware asks it before its own requests.
class RawRequests {
 public:
  // The adapter's answer is kept up to this many bytes; an AT answer is a line, a Mode 09 one
  // a few hundred bytes.
  static constexpr std::size_t kLongestAnswer = 2048;

  // A request the grammar allowed; an error line instead when it cannot go now.
  void take(std::string request, bool polling, bool diagnosing, std::int64_t now);
  // The request to send now, if one waits.
  std::optional<std::string> next_request();
  // The adapter's answer to it; `reply` is the answer read as frames, for an OBD request.
  void take_answer(std::string_view text, const Reply* reply, std::int64_t now);
  // It was not answered in time.
  void take_timeout(std::int64_t now);
  bool waiting() const { return waiting_.has_value() || asked_.has_value(); }

  std::vector<std::string> take_output();

 private:
  std::optional<std::string> waiting_;
  std::optional<std::string> asked_;
  std::vector<std::string> output_;
};

// The message of one answer: {"type":"adapter_reply","request":..,"reply":..}, the reply
// escaped (control bytes and bytes that are no UTF-8 as "\x0D" ...) and marked `cut` when it
// passed kLongestAnswer.
std::string adapter_reply_line(std::int64_t ts_ms, std::string_view request, std::string_view text);

}  // namespace zelk::elm327
