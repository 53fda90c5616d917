#include "shell/bridge_envelope.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "main/json_text.hpp"

namespace zelk::shell {
namespace {

Result<BridgeRequest> malformed(std::string_view detail) {
  return Result<BridgeRequest>::failure("malformed bridge message: " + std::string(detail));
}

// The checks both readers share, on the id and command as parsed values.
std::optional<std::string_view> envelope_fault(const Json* id, const Json* command) {
  if (id == nullptr) return "missing id";
  // A request number: nlohmann keeps 1.0 as a float and -1 as a signed integer.
  if (!id->is_number_unsigned()) return "id must be an unsigned integer";
  if (command == nullptr) return "missing command";
  if (!command->is_string()) return "command must be a string";
  return std::nullopt;
}

// The usual message: split as text, only the id and command parsed.
Result<BridgeRequest> read_split(const std::vector<TextMember>& members) {
  const auto parsed = [&members](std::string_view key) -> std::optional<Json> {
    const auto found = std::find_if(members.begin(), members.end(),
                                    [key](const TextMember& m) { return m.key == key; });
    if (found == members.end()) return std::nullopt;
    return Json::parse(found->value.begin(), found->value.end(), nullptr, false);
  };
  const std::optional<Json> id = parsed("id");
  const std::optional<Json> command = parsed("command");
  if (const auto fault = envelope_fault(id ? &*id : nullptr, command ? &*command : nullptr)) {
    return malformed(*fault);
  }
  BridgeRequest request;
  request.id = id->get<std::uint64_t>();
  request.command = command->get<std::string>();
  const auto args = std::find_if(members.begin(), members.end(),
                                 [](const TextMember& m) { return m.key == "args"; });
  request.args = args != members.end() ? args->value : std::string_view("{}");
  return request;
}

// Anything else is parsed in full, which also says whether it is JSON at all.
Result<BridgeRequest> read_parsed(std::string_view text) {
  Json message = Json::parse(text.begin(), text.end(), nullptr, false);
  if (message.is_discarded()) return malformed("not JSON");
  if (!message.is_object()) return malformed("not a JSON object");
  const auto id = message.find("id");
  const auto command = message.find("command");
  if (const auto fault = envelope_fault(id != message.end() ? &*id : nullptr,
                                        command != message.end() ? &*command : nullptr)) {
    return malformed(*fault);
  }
  BridgeRequest request;
  request.id = id->get<std::uint64_t>();
  request.command = std::move(command->get_ref<std::string&>());
  const auto args = message.find("args");
  request.args = args != message.end() ? std::move(*args) : Json::object();
  return request;
}

}  // namespace

Result<BridgeRequest> parse_bridge_message(std::string_view text) {
  if (text.size() > kMaxBridgeMessageBytes) {
    return Result<BridgeRequest>::failure("Bridge message too large");
  }
  if (const auto members = split_object_text(text)) return read_split(*members);
  return read_parsed(text);
}

std::string answer_bridge_request(const Router& router, const BridgeRequest& request) {
  const std::string& name = request.command;
  const auto& args = request.args;
  const auto outcome = std::holds_alternative<std::string_view>(args)
                           ? router.call(name, std::get<std::string_view>(args))
                           : router.call_parsed(name, std::get<Json>(args));
  if (!outcome) return "0" + unknown_command_text(name);
  return (outcome->ok ? "1" : "0") + outcome->body;
}

std::string answer_bridge_message(const Router& router, std::string_view text) {
  const Result<BridgeRequest> request = parse_bridge_message(text);
  if (!request.ok()) return "0" + request.error();
  return answer_bridge_request(router, request.value());
}

}  // namespace zelk::shell
