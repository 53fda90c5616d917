#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "elm327/adapter_request.hpp"
#include "elm327/reply.hpp"
#include "obd/command_grammar.hpp"

namespace zelk::elm327 {

// The driver's own requests (a manufacturer identifier, "22 1154" to the gearbox at 7E1), each
// asked on its own at its own rate, and once for a test. The adapter is addressed to the ECU
// before the request and back to every ECU after it, so the plan's Mode 01 requests still reach
// them all. Each answer goes to the page as its data bytes after the echoed identifier, or as
// the ECU's refusal; the page computes the value. Pure logic on a given clock.
class CustomRequests {
 public:
  static constexpr std::size_t kMostRequests = 16;
  static constexpr int kFastestPeriodMs = 200;

  // One step to send: an ATSH or the request itself.
  struct Step {
    bool header = false;  // an ATSH: its answer is only OK
    std::string text;
  };

  // CUSTOM, CUSTOM TEST and CUSTOM CLEAR; a CUSTOM past kMostRequests is an error line.
  void command(const obd::InterfaceCommand& command, std::int64_t now);
  void clear();
  // Polls `request` ("221154") at `header` (0x7E1) each `period_ms`; false when no room is left.
  bool add(int header, std::string request, int period_ms, std::int64_t now);
  // Asks it once, ahead of the polled ones.
  void test(int header, std::string request);
  // The step due now, if any (a Header or a Custom request); polled requests only while
  // `polling`.
  std::optional<AdapterRequest> next_request(bool polling, std::int64_t now);
  // The requests (not their ATSH steps) sent so far.
  std::uint64_t sent() const { return sent_; }
  // The answers an ECU gave to them, a refusal included.
  std::uint64_t answered() const { return answered_; }
  // The adapter's answer to the request step (ATSH answers are not handed here).
  void take_reply(const Reply& reply, std::int64_t now);
  void take_timeout(std::int64_t now);
  std::int64_t next_due_ms(bool polling) const;
  // A sequence is under way: its steps go before anything else, the adapter being addressed.
  bool busy() const { return !steps_.empty(); }
  // The request step was sent and its answer is awaited.
  bool asked() const { return asked_.has_value(); }

  std::vector<std::string> take_output();

 private:
  struct Polled {
    int header;
    std::string request;
    int period_ms;
    std::int64_t due;
  };
  struct Asked {
    int header;
    std::string request;
    bool test;
  };
  void begin(const Asked& asked);

  std::vector<Polled> polled_;
  std::optional<Asked> pending_test_;
  std::vector<Step> steps_;  // the rest of the sequence under way, in order
  std::optional<Asked> asked_;
  std::vector<std::string> output_;
  std::uint64_t sent_ = 0;
  std::uint64_t answered_ = 0;
};

// {"type":"custom_reply","ts_ms":..,"ecu":2025,"header":2017,"request":"221154","data":[..]}
// (the bytes after the echoed identifier), "refused" with the ECU's code instead of "data", or
// "answered":false when no ECU answered; "test":true for a test's answer.
std::string custom_reply_line(std::int64_t ts_ms, int header, const std::string& request, bool test,
                              const Reply* reply);

}  // namespace zelk::elm327
