/*
 * Turns each custom request into three adapter steps: address one ECU, send the request, address
 * every ECU again. next_request hands out one step a call and starts a new sequence only when the
 * last one has no steps left, a waiting test going before the polled requests. asked_ remembers
 * what the sequence asks until take_reply or take_timeout turns it into one output line, which
 * waits in output_ for take_output.
 */
#include "elm327/custom_requests.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "obd/device_messages.hpp"
#include "obd/responses.hpp"

namespace zelk::elm327 {
namespace {

constexpr std::string_view kEveryEcu = "ATSH7DF";

std::string header_command(int header) {
  char text[16];
  static_cast<void>(std::snprintf(text, sizeof text, "ATSH%03X", header));
  return text;
}

// std::stoi throws std::invalid_argument when no hex digit stands at `at`, so a request must begin
// with one.
int hex_byte(const std::string& text, std::size_t at) {
  return std::stoi(text.substr(at, 2), nullptr, 16);
}

// How many bytes the answer echoes after its service: a PID for Mode 01, the identifier's two
// bytes for service 22, one for service 21 and the rest.
std::size_t echoed(const std::string& request) {
  const std::size_t asked = request.size() / 2;
  // "221154" is 3 bytes, so 2 are echoed; "0105" echoes 1, and a bare "03" echoes 0.
  return std::min<std::size_t>(asked > 0 ? asked - 1 : 0, hex_byte(request, 0) == 0x22 ? 2 : 1);
}

}  // namespace

void CustomRequests::command(const obd::InterfaceCommand& command, std::int64_t now) {
  if (command.word == "CUSTOM CLEAR") {
    clear();
  } else if (command.word == "CUSTOM TEST") {
    test(command.header, command.raw);
  } else if (!add(command.header, command.raw, static_cast<int>(command.period_ms), now)) {
    output_.push_back(
        obd::error_line(now, "Too many custom readings: the adapter polls at most 16."));
  }
}

// Only the polling stops: a sequence under way still runs to its closing ATSH7DF, and a waiting
// test still goes out.
void CustomRequests::clear() { polled_.clear(); }

bool CustomRequests::add(int header, std::string request, int period_ms, std::int64_t now) {
  if (polled_.size() >= kMostRequests) return false;
  // Due at once; a period of 50 ms is raised to 200.
  polled_.push_back(Polled{header, std::move(request), std::max(period_ms, kFastestPeriodMs), now});
  return true;
}

void CustomRequests::test(int header, std::string request) {
  // Replaces a test that has not begun yet; a sequence under way is finished first.
  pending_test_ = Asked{header, std::move(request), true};
}

void CustomRequests::begin(const Asked& asked) {
  asked_ = asked;
  steps_ = {Step{true, header_command(asked.header)}, Step{false, asked.request},
            Step{true, std::string(kEveryEcu)}};
}

std::optional<AdapterRequest> CustomRequests::next_request(bool polling, std::int64_t now) {
  if (steps_.empty()) {
    if (pending_test_) {
      begin(*pending_test_);
      pending_test_.reset();
    } else if (polling) {
      // The most overdue first, so a slow bus shares itself out among them.
      const auto due =
          std::min_element(polled_.begin(), polled_.end(),
                           [](const Polled& a, const Polled& b) { return a.due < b.due; });
      if (due == polled_.end() || due->due > now) return std::nullopt;
      // Counted from now and not from the missed time, so late requests do not pile up: due at
      // 1000 with a period of 200 but asked at 1350, it is next due at 1550.
      due->due = now + due->period_ms;
      begin(Asked{due->header, due->request, false});
    } else {
      return std::nullopt;
    }
  }
  Step step = steps_.front();
  steps_.erase(steps_.begin());
  if (step.header) return AdapterRequest{AdapterRequest::Kind::Header, std::move(step.text), {}};
  ++sent_;
  return AdapterRequest{AdapterRequest::Kind::Custom, std::move(step.text), {}};
}

void CustomRequests::take_reply(const Reply& reply, std::int64_t now) {
  if (!asked_) return;
  if (!reply.messages.empty()) ++answered_;
  output_.push_back(custom_reply_line(now, asked_->header, asked_->request, asked_->test, &reply));
  asked_.reset();
}

// A request step not yet sent is given up too: after the first ATSH, the steps left shrink from
// the request and ATSH7DF to ATSH7DF alone.
void CustomRequests::take_timeout(std::int64_t now) {
  if (!asked_) return;
  output_.push_back(custom_reply_line(now, asked_->header, asked_->request, asked_->test, nullptr));
  asked_.reset();
  // The header goes back to every ECU even when the request was not answered.
  steps_.erase(
      std::remove_if(steps_.begin(), steps_.end(), [](const Step& s) { return !s.header; }),
      steps_.end());
}

std::int64_t CustomRequests::next_due_ms(bool polling) const {
  // 0 means at once, INT64_MAX that nothing is waiting.
  if (!steps_.empty() || pending_test_) return 0;
  std::int64_t due = INT64_MAX;
  if (polling) {
    for (const Polled& p : polled_) due = std::min(due, p.due);
  }
  return due;
}

std::vector<std::string> CustomRequests::take_output() {
  std::vector<std::string> out;
  out.swap(output_);
  return out;
}

std::string custom_reply_line(std::int64_t ts_ms, int header, const std::string& request, bool test,
                              const Reply* reply) {
  nlohmann::ordered_json j = obd::message_envelope("custom_reply");
  j["ts_ms"] = ts_ms;
  j["header"] = header;
  j["request"] = request;
  if (test) j["test"] = true;
  const auto service = static_cast<std::uint8_t>(hex_byte(request, 0));
  const std::size_t echo = echoed(request);
  const EcuMessage* answer = nullptr;
  if (reply) {
    for (const EcuMessage& message : reply->messages) {
      const bool ours = !message.bytes.empty() &&
                        (message.bytes[0] == obd::positive_response(service) ||
                         (message.bytes.size() >= 3 && message.bytes[0] == obd::kNegativeResponse &&
                          message.bytes[1] == service));
      // The ECU at header + 8 wins over another that answered first: for 2017 (7E1) that is 2025
      // (7E9). Without it the first fitting answer stays.
      if (ours && (header + 8 == message.ecu || !answer)) answer = &message;
    }
  }
  // A timeout (null reply) and a reply with no fitting message both end here.
  if (!answer) {
    j["answered"] = false;
    return obd::message_text(j);
  }
  j["ecu"] = answer->ecu;
  if (answer->bytes[0] == obd::kNegativeResponse) {
    j["refused"] = answer->bytes[2];
    return obd::message_text(j);
  }
  nlohmann::json data = nlohmann::json::array();
  // 62 11 54 0A 3C with an echo of 2 is read from index 3 and gives [10,60]; an answer with
  // nothing after the echo gives an empty array.
  for (std::size_t i = 1 + echo; i < answer->bytes.size(); ++i) data.push_back(answer->bytes[i]);
  j["data"] = data;
  return obd::message_text(j);
}

}  // namespace zelk::elm327
