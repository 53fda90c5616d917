/*
 * Carries one request at a time from waiting_ to asked_, until an answer or a timeout clears it.
 * Refusals, answers and timeouts all become lines in output_, in the order they happen, and stay
 * there until take_output empties it.
 */
#include "elm327/raw_requests.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "base/printable_text.hpp"
#include "elm327/service_replies.hpp"
#include "obd/device_messages.hpp"

namespace zelk::elm327 {

void RawRequests::take(std::string request, bool polling, bool diagnosing, std::int64_t now) {
  if (polling) {
    output_.push_back(
        obd::error_line(now, "Pause live data before sending requests to the adapter."));
  } else if (diagnosing) {
    output_.push_back(obd::error_line(
        now, "The adapter is reading the vehicle's diagnostics; send the request when it ends."));
  } else if (waiting()) {
    // True from acceptance until the answer or timeout, so a request not yet sent also blocks the
    // next one.
    output_.push_back(obd::error_line(now, "The adapter is still answering the last request."));
  } else {
    waiting_ = std::move(request);
  }
}

std::optional<std::string> RawRequests::next_request() {
  if (!waiting_) return std::nullopt;
  // Emptying waiting_ hands the request out once; asked_ keeps its text for the reply or timeout
  // line.
  asked_ = std::exchange(waiting_, std::nullopt);
  return asked_;
}

void RawRequests::take_answer(std::string_view text, const Reply* reply, std::int64_t now) {
  // After a timeout has cleared asked_, a late answer is dropped here.
  if (!asked_) return;
  output_.push_back(adapter_reply_line(now, *asked_, text));
  if (reply) {
    for (const EcuMessage& message : reply->messages) {
      // Only the lines are used: supported pages found in the answer are not passed on.
      ServiceOutcome outcome = read_response(message, now);
      for (std::string& line : outcome.lines) output_.push_back(std::move(line));
    }
  }
  asked_.reset();
}

void RawRequests::take_timeout(std::int64_t now) {
  if (!asked_) return;
  output_.push_back(obd::error_line(now, "The adapter did not answer " + *asked_ + " in time."));
  asked_.reset();
}

std::vector<std::string> RawRequests::take_output() {
  std::vector<std::string> out;
  out.swap(output_);
  return out;
}

std::string adapter_reply_line(std::int64_t ts_ms, std::string_view request,
                               std::string_view text) {
  nlohmann::ordered_json j = obd::message_envelope("adapter_reply");
  j["ts_ms"] = ts_ms;
  j["request"] = request;
  // Measured before escaping: 2048 bytes pass whole, 2049 lose one and are marked, and the escaped
  // text may be longer.
  const bool cut = text.size() > RawRequests::kLongestAnswer;
  j["reply"] = printable_text(text.substr(0, RawRequests::kLongestAnswer));
  if (cut) j["cut"] = true;
  return obd::message_text(j);
}

}  // namespace zelk::elm327
