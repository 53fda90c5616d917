/*
 * Plays one read or clear at a time as a queue of request texts. start fills the queue,
 * next_request hands out one text and then nothing more until take_reply or take_timeout settles
 * it, and either of those ends the request once the queue is empty. Positive answers go to the
 * reader in the service's table row, which adds messages to work_.output and may queue further
 * requests.
 */
#include "elm327/diagnostic_session.hpp"

#include <utility>

#include "elm327/diagnostic_services.hpp"
#include "elm327/service_replies.hpp"
#include "obd/diagnostic_messages.hpp"
#include "obd/responses.hpp"

namespace zelk::elm327 {
namespace {

// A read asks every service's requests in the table's order. A clear first reads the engine
// speed, so that a running engine is never cleared.
std::deque<std::string> read_requests(bool can) {
  std::deque<std::string> requests;
  for (const DiagnosticService& service : diagnostic_services()) {
    if (service.can_only && !can) continue;
    requests.insert(requests.end(), service.read_requests.begin(), service.read_requests.end());
  }
  return requests;
}

constexpr std::string_view kEngineSpeedRequest = "010C";
constexpr std::string_view kClearRequest = "04";

}  // namespace

bool DiagnosticSession::start(std::string_view command, std::int64_t now) {
  if (request_) return false;
  if (command == "DIAG READ") {
    request_ = "read";
    work_.begin(read_requests(can_));
  } else if (command == "DIAG CLEAR") {
    request_ = "clear";
    work_.begin({std::string(kEngineSpeedRequest)});
  } else {
    return false;
  }
  asked_.clear();
  finish_if_done(now);
  return true;
}

std::optional<std::string> DiagnosticSession::next_request() {
  if (!request_ || !asked_.empty() || work_.queue.empty()) return std::nullopt;
  asked_ = work_.queue.front();
  work_.queue.pop_front();
  return asked_;
}

std::vector<std::string> DiagnosticSession::take_output() {
  std::vector<std::string> out;
  out.swap(work_.output);
  return out;
}

// The unanswered text is passed over and not counted as dropped. In a clear, a timeout of 010C
// leaves the queue empty, so the request ends without sending 04.
void DiagnosticSession::take_timeout(std::int64_t now) {
  if (asked_.empty()) return;
  asked_.clear();
  finish_if_done(now);
}

void DiagnosticSession::take_reply(const Reply& reply, std::int64_t now) {
  if (asked_.empty()) return;
  work_.dropped += reply.bad_lines;
  if (reply.kind == Reply::Kind::BusError) ++work_.dropped;
  const auto asked_service = request_byte(asked_, 0);
  const DiagnosticService* service = asked_service ? diagnostic_service(*asked_service) : nullptr;
  for (const EcuMessage& message : reply.messages) take_message(service, message, now);
  const std::string asked = std::exchange(asked_, {});
  // The clear goes out only after the engine speed said the engine stands still.
  if (asked == kEngineSpeedRequest && request_ == "clear" && !work_.engine_running) {
    work_.queue.emplace_back(kClearRequest);
  }
  // Must run before finish_if_done, which ends the request on an empty queue: ask_freeze_page may
  // still queue 020000 after 020200.
  if (service && service->answered) service->answered(asked, work_);
  finish_if_done(now);
}

void DiagnosticSession::take_message(const DiagnosticService* service, const EcuMessage& message,
                                     std::int64_t now) {
  // take_trouble_codes reads bytes[0] without a check of its own, so empty messages must stop
  // here.
  if (message.bytes.empty()) return;
  const std::uint8_t response = message.bytes[0];
  // A refusal is handled before the service check and does not count as dropped.
  if (response == obd::kNegativeResponse) {
    const ServiceOutcome outcome = read_negative(message, now);
    work_.output.insert(work_.output.end(), outcome.lines.begin(), outcome.lines.end());
    return;
  }
  if (!service || response != obd::positive_response(service->service)) {
    ++work_.dropped;  // an answer to something else
    return;
  }
  service->take(message, now, work_);
}

void DiagnosticSession::finish_if_done(std::int64_t now) {
  if (!request_ || !asked_.empty() || !work_.queue.empty()) return;
  // A clear runs these too; with nothing gathered they add no lines. They come before the diag_end
  // line so that it closes the request's output, and request_ is reset last because that line
  // still needs its text.
  for (const DiagnosticService& service : diagnostic_services()) {
    if (service.finish) service.finish(now, work_);
  }
  work_.output.push_back(obd::diag_end_line(now, *request_, work_.dropped));
  request_.reset();
}

}  // namespace zelk::elm327
