#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "elm327/diagnostic_services.hpp"
#include "elm327/reply.hpp"

namespace zelk::elm327 {

// The diagnostic requests of the page ("DIAG READ", "DIAG CLEAR") played as a
// series of adapter requests, and the adapter's replies turned into the diagnostic device
// messages. Each request ends with a diag_end that counts the replies that could not be read.
// Pure logic; the adapter's firmware asks it for requests before its own polling. What each
// service asks and how its answers are read is its row in `diagnostic_services()`.
class DiagnosticSession {
 public:
  // Mode 06 is read only over CAN: the older buses answer it in another form.
  explicit DiagnosticSession(bool can = true) : can_(can) {}

  // Begins a request; false (and nothing changes) while another one runs or for another text.
  bool start(std::string_view command, std::int64_t now);
  bool active() const { return request_.has_value(); }

  // The next text to send to the adapter ("03", "020C00"), if one is due.
  std::optional<std::string> next_request();
  // The adapter's answer to the text last handed out.
  void take_reply(const Reply& reply, std::int64_t now);
  // The adapter did not answer it in time.
  void take_timeout(std::int64_t now);

  std::vector<std::string> take_output();

 private:
  void take_message(const DiagnosticService* service, const EcuMessage& message, std::int64_t now);
  void finish_if_done(std::int64_t now);

  bool can_;
  std::optional<std::string> request_;  // "read" or "clear"
  std::string asked_;                   // the text handed out and not yet answered
  DiagnosticWork work_;
};

}  // namespace zelk::elm327
