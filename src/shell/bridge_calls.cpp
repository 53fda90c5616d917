#include "shell/bridge_calls.hpp"

#include <memory>
#include <utility>

#include "shell/bridge_envelope.hpp"

namespace zelk::shell {

BridgeCalls::BridgeCalls(const Router& router, EventQueue& answers)
    : router_(router), answers_(answers) {}

std::optional<std::string> BridgeCalls::take(std::uint64_t ticket, std::string message) {
  // The request's arguments stay a view into the message, so the message lives on the heap
  // until the command has run.
  auto text =
      std::make_shared<const std::string>(with_lone_surrogates_replaced(std::move(message)));
  Result<BridgeRequest> request = parse_bridge_message(*text);
  if (!request.ok()) return "0" + request.error();
  const auto family = router_.family(request.value().command);
  if (!family) return "0" + unknown_command_text(request.value().command);
  if (*family == kWindowThreadFamily) return answer_bridge_request(router_, request.value());
  const bool taken = lanes_.submit(
      *family, text->size(), [this, ticket, text, request = std::move(request.value())] {
        answers_.answer(ticket, answer_bridge_request(router_, request));
      });
  if (!taken) return std::string("0") + kBridgeBusyText;
  return std::nullopt;
}

}  // namespace zelk::shell
