#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "main/router.hpp"

namespace zelk::shell {

// A bridge message is at most 8 MiB of JSON text. The largest a page sends on purpose is a
// telemetry sample, refused anyway once its line passes 512,000 bytes; a text beyond this is
// refused before it is parsed, so a runaway page cannot make the program build a tree of it.
inline constexpr std::size_t kMaxBridgeMessageBytes = 8 * 1024 * 1024;

// One call from the page: {"id": request number, "command": name, "args": argument object}.
// "args" may be left out for a command without arguments.
struct BridgeRequest {
  std::uint64_t id = 0;
  std::string command;
  // The arguments still as text (a view into the message) when the quick reader took the
  // message, which is the usual case; parsed when the message had to be parsed in full.
  std::variant<std::string_view, Json> args;
};

// The message with each lone surrogate escape (a \ud800 without its pair) made \ufffd, as the
// page makes its own texts well-formed; a message over the limit is given back as it is.
std::string with_lone_surrogates_replaced(std::string message);

// Reads one message without parsing its arguments, which the router parses once on their way
// to the command. Failures: "Bridge message too large", or "malformed bridge message: " + what
// is wrong.
Result<BridgeRequest> parse_bridge_message(std::string_view text);

// Runs one read request through the router and gives the reply for the page (as below).
std::string answer_bridge_request(const Router& router, const BridgeRequest& request);

// Runs one message through the router and gives the reply for the page: "1" + result JSON, or
// "0" + error text (the malformed-message text, the unknown-command text, the router's
// argument error or the command's own failure).
std::string answer_bridge_message(const Router& router, std::string_view text);

}  // namespace zelk::shell
