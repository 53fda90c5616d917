#include "elm327/adapter_session.hpp"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "elm327/adapter_firmware.hpp"
#include "elm327/reply.hpp"

namespace zelk::elm327 {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = AdapterPort::Answer::Kind;

// An ELM327 gives up on the vehicle after its own timeout (about 200 ms, adaptive); past this
// the adapter itself is not answering.
constexpr std::chrono::milliseconds kReplyWait{2000};
constexpr std::chrono::milliseconds kInterruptWait{500};
// Answers in a row that could not be read before the link ends: noise once in a while is a bad
// line, a run of it an adapter that speaks no ELM327.
constexpr int kUnreadableBeforeGivingUp = 8;
constexpr std::string_view kUnreadableText = "The adapter is not answering in a form we can read";
// Longest idle wait: commands and the port's end are seen at least this often.
constexpr std::int64_t kIdleSliceMs = 100;

std::optional<double> volts_of(const std::string& text) {
  const char* start = text.c_str();
  while (*start == '\r' || *start == '\n' || *start == ' ') ++start;
  char* end = nullptr;
  const double volts = std::strtod(start, &end);
  if (end == start || *end != 'V') return std::nullopt;
  return volts;
}

class Session {
 public:
  Session(AdapterPort& port, const Handshake& found, const std::atomic<bool>& stop,
          serial::CommandReceiver& commands, const serial::ReaderAction& action)
      : port_(port),
        found_(found),
        stop_(stop),
        commands_(commands),
        action_(action),
        firmware_(found.hello, found.protocol.can, 0) {}

  void run(const std::vector<std::string>& early) {
    for (const std::string& command : early) firmware_.command(command, now());
    while (!stop_.load()) {
      const std::int64_t at = now();
      while (auto command = commands_.try_receive()) firmware_.command(*command, at);
      firmware_.advance(at);
      flush();
      if (auto request = firmware_.next_request(at)) {
        if (!ask(*request)) return;
        continue;
      }
      const std::int64_t wait =
          std::clamp<std::int64_t>(firmware_.next_due_ms() - at, 0, kIdleSliceMs);
      if (auto ended = port_.watch(std::chrono::milliseconds(wait))) {
        fail(ended->text);
        return;
      }
    }
  }

 private:
  std::int64_t now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
  }

  void flush() {
    for (const std::string& line : firmware_.take_output())
      action_(serial::ReaderEventKind::Line, line);
  }

  void fail(const std::string& text) {
    flush();
    action_(serial::ReaderEventKind::Error, text);
  }

  // False when the link has ended (the failure reported).
  bool ask(const AdapterRequest& request) {
    const auto answer = port_.ask(request.text, kReplyWait);
    switch (answer.kind) {
      case Kind::Stopped:
        return true;
      case Kind::Failed:
        fail(answer.text);
        return false;
      case Kind::Timeout:
        return timed_out(answer.talked);
      case Kind::Prompt:
      case Kind::Overlong:
        break;
    }
    timeouts_in_a_row_ = 0;
    talking_timeouts_in_a_row_ = 0;
    if (request.kind == AdapterRequest::Kind::Raw) {
      take_raw(request, answer);
      return true;
    }
    if (request.kind == AdapterRequest::Kind::Header) return true;  // OK, or ? on a bus without
    if (request.kind == AdapterRequest::Kind::Voltage && answer.kind == Kind::Prompt) {
      firmware_.take_voltage(volts_of(answer.text));
      return true;
    }
    Reply reply;
    if (answer.kind == Kind::Overlong) {
      reply.kind = Reply::Kind::Unreadable;
      reply.bad_lines = 1;
    } else {
      reply = parse_reply(answer.text, found_.protocol, names_);
      // A NUL now and then is padding; an answer of nothing else is no "NO DATA".
      if (answer.padded && reply.kind == Reply::Kind::NoData &&
          answer.text.find("NO DATA") == std::string::npos) {
        reply.kind = Reply::Kind::Unreadable;
        reply.bad_lines = 1;
      }
    }
    firmware_.take_reply(request, reply, now());
    if (reply.kind == Reply::Kind::Unreadable) {
      if (++unreadable_in_a_row_ < kUnreadableBeforeGivingUp) return true;
      fail(std::string(kUnreadableText));
      return false;
    }
    unreadable_in_a_row_ = 0;
    if (reply.kind != Reply::Kind::Reset) {
      resets_in_a_row_ = 0;
      return true;
    }
    // The adapter restarted (a brown-out, a clone's watchdog): set it up again and go on.
    Status ready = ++resets_in_a_row_ <= kResetsBeforeGivingUp
                       ? set_up(port_)
                       : Status::failure("The ELM327 adapter keeps restarting.");
    if (ready.ok()) ready = tune_timing(port_, found_.protocol);
    if (!ready.ok()) fail(ready.error());
    return ready.ok();
  }

  // The console's request: its answer as it came, and an OBD answer read as frames too.
  void take_raw(const AdapterRequest& request, const AdapterPort::Answer& answer) {
    if (answer.kind != Kind::Prompt) {
      firmware_.take_raw_answer("", nullptr, now());
      return;
    }
    if (request.text.starts_with("AT")) {
      firmware_.take_raw_answer(answer.text, nullptr, now());
      return;
    }
    const Reply reply = parse_reply(answer.text, found_.protocol, names_);
    firmware_.take_raw_answer(answer.text, &reply, now());
  }

  // `talked`: bytes came without a prompt, as from an adapter that talks but is not an ELM327.
  bool timed_out(bool talked) {
    firmware_.note_timeout(now());
    talking_timeouts_in_a_row_ = talked ? talking_timeouts_in_a_row_ + 1 : 0;
    if (++timeouts_in_a_row_ >= kTimeoutsBeforeGivingUp) {
      fail(talking_timeouts_in_a_row_ >= kTimeoutsBeforeGivingUp
               ? std::string(kUnreadableText)
               : std::string("The ELM327 adapter stopped answering."));
      return false;
    }
    // Anything sent interrupts a busy adapter; its prompt says it is listening again.
    const auto answer = port_.ask("", kInterruptWait);
    if (answer.kind == Kind::Failed) {
      fail(answer.text);
      return false;
    }
    return true;
  }

  AdapterPort& port_;
  const Handshake& found_;
  const std::atomic<bool>& stop_;
  serial::CommandReceiver& commands_;
  const serial::ReaderAction& action_;
  AdapterFirmware firmware_;
  EcuNames names_;
  Clock::time_point started_ = Clock::now();
  int timeouts_in_a_row_ = 0;
  int talking_timeouts_in_a_row_ = 0;
  int resets_in_a_row_ = 0;
  int unreadable_in_a_row_ = 0;
};

}  // namespace

void serve_adapter(AdapterPort& port, const Handshake& found, const std::atomic<bool>& stop,
                   serial::CommandReceiver& commands, const serial::ReaderAction& action,
                   const std::vector<std::string>& early) {
  Session(port, found, stop, commands, action).run(early);
}

}  // namespace zelk::elm327
