#include "shell/bridge_envelope.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "main/json/json_depth.hpp"
#include "main/json/json_text.hpp"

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

constexpr std::size_t kEscapeLength = 6;  // \uXXXX

// The value of one hex digit, or -1.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a \uXXXX escape at `at`, if there is one.
std::optional<std::uint16_t> unicode_escape(std::string_view text, std::size_t at) {
  if (text.size() - at < kEscapeLength || text[at] != '\\' || text[at + 1] != 'u') {
    return std::nullopt;
  }
  std::uint16_t unit = 0;
  for (std::size_t i = at + 2; i < at + kEscapeLength; ++i) {
    const int digit = hex_digit(text[i]);
    if (digit < 0) return std::nullopt;
    unit = static_cast<std::uint16_t>(unit * 16 + digit);
  }
  return unit;
}

bool is_high_surrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// JavaScript writes a string holding a lone UTF-16 surrogate as a "\ud800" escape, which names
// no character and which the JSON reader refuses. Each such escape is read as U+FFFD, the
// replacement character, so one odd text from a device cannot fail the whole call. The escape
// and its replacement have the same length. Nothing is copied unless something is replaced.
std::optional<std::string> replace_lone_surrogate_escapes(std::string_view text) {
  std::optional<std::string> repaired;
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
    const std::optional<std::uint16_t> unit = unicode_escape(text, at);
    if (!unit) {
      at += 2;  // any other escape, including an escaped backslash
      continue;
    }
    if (is_high_surrogate(*unit)) {
      const std::optional<std::uint16_t> next = unicode_escape(text, at + kEscapeLength);
      if (next && is_low_surrogate(*next)) {
        at += 2 * kEscapeLength;
        continue;
      }
    } else if (!is_low_surrogate(*unit)) {
      at += kEscapeLength;
      continue;
    }
    if (!repaired) repaired.emplace(text);
    repaired->replace(at, kEscapeLength, "\\ufffd");
    at += kEscapeLength;
  }
  return repaired;
}

}  // namespace

std::string with_lone_surrogates_replaced(std::string message) {
  // A message over the limit is refused unread, so it is not copied either.
  if (message.size() > kMaxBridgeMessageBytes) return message;
  std::optional<std::string> repaired = replace_lone_surrogate_escapes(message);
  return repaired ? std::move(*repaired) : message;
}

Result<BridgeRequest> parse_bridge_message(std::string_view text) {
  if (text.size() > kMaxBridgeMessageBytes) {
    return Result<BridgeRequest>::failure("Bridge message too large");
  }
  if (const auto members = split_object_text(text)) return read_split(*members);
  // The quick reader takes 64 levels; deeper arguments are refused before a tree is built.
  if (exceeds_json_depth(text)) return malformed(json_too_deep_text());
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
  const std::string message = with_lone_surrogates_replaced(std::string(text));
  const Result<BridgeRequest> request = parse_bridge_message(message);
  if (!request.ok()) return "0" + request.error();
  return answer_bridge_request(router, request.value());
}

}  // namespace zelk::shell
