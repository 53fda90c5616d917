/*
 * Keeps a table of named commands and runs them with checked arguments. `call` takes the arguments
 * as text and splits them into members where it can; otherwise it hands a full parse to
 * `call_parsed`. Both paths turn `JsonText` arguments into strings and end in `settle`, which
 * checks the arguments against the command's list, runs the handler and turns its result or
 * exception into an outcome. An unknown command gives nullopt, while a known one that fails gives
 * an outcome with an error text.
 */
#include "main/router.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

#include "main/json/json_depth.hpp"
#include "main/json/json_text.hpp"

namespace zelk {
namespace {

// The largest integer a page's number holds exactly.
constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;

const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "a string";
    case ArgType::U32:
      return "an unsigned 32-bit integer";
    case ArgType::Size:
      return "an integer from 0 to 2^53-1";
    case ArgType::Any:
    case ArgType::JsonText:
      return "a JSON value";
  }
  return "a JSON value";
}

// Tests the JSON type as well as the range, so a handler can read a checked argument with `get` or
// `get_ref` and not meet a type error.
bool matches(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::String:
      return value.is_string();
    case ArgType::U32:
      // nlohmann keeps 3.0 as a float and -1 as a signed integer; neither is accepted.
      if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
      }
      // nlohmann's parser stores non-negative integers as unsigned, but a tree built in C++ from
      // an `int` holds a signed one; this branch accepts those as long as they are in range.
      if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        return n >= 0 && n <= std::numeric_limits<std::uint32_t>::max();
      }
      return false;
    case ArgType::Size:
      if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= kMaxSafeInteger;
      if (value.is_number_integer()) {
        // The sign is tested before the cast, because a negative number turned unsigned would be a
        // huge one.
        const auto n = value.get<std::int64_t>();
        return n >= 0 && static_cast<std::uint64_t>(n) <= kMaxSafeInteger;
      }
      return false;
    case ArgType::Any:
      return true;
    case ArgType::JsonText:
      return value.is_string();  // the router itself put the text there
  }
  return false;
}

CallOutcome argument_error(std::string_view command, const std::string& detail) {
  return {false, "invalid arguments for command " + std::string(command) + ": " + detail};
}

}  // namespace

bool Router::is_text_arg(const Command& command, std::string_view key) {
  return std::any_of(command.args.begin(), command.args.end(), [key](const ArgSpec& spec) {
    return spec.type == ArgType::JsonText && spec.key == key;
  });
}

Status Router::add(std::string name, std::string family, std::vector<ArgSpec> args, Handler run) {
  // The test comes before `name` is moved from, and a duplicate leaves the first registration as
  // it was.
  if (commands_.contains(name)) return Status::failure("command " + name + " is registered twice");
  commands_.emplace(std::move(name), Command{std::move(family), std::move(args), std::move(run)});
  return ok_status();
}

std::optional<std::string_view> Router::family(std::string_view name) const {
  const auto found = commands_.find(name);
  if (found == commands_.end()) return std::nullopt;
  // The view points into the table's entry and is valid only while that entry exists.
  return found->second.family;
}

std::vector<std::string> Router::names() const {
  std::vector<std::string> names;
  names.reserve(commands_.size());
  for (const auto& entry : commands_) names.push_back(entry.first);
  return names;
}

std::optional<CallOutcome> Router::call(std::string_view name, std::string_view args_json) const {
  const auto found = commands_.find(name);
  if (found == commands_.end()) return std::nullopt;
  const Command& command = found->second;
  const auto members = split_object_text(args_json);
  // Text the quick reader does not take is parsed in full, which also reports what is wrong.
  if (!members) {
    // Refused unparsed: its text arguments would be written back out recursively.
    if (exceeds_json_depth(args_json)) return argument_error(name, json_too_deep_text());
    // A failed parse yields a discarded value instead of throwing, and `call_parsed` turns that
    // into the argument error.
    return call_parsed(name, Json::parse(args_json.begin(), args_json.end(), nullptr, false));
  }

  Json args = Json::object();
  for (const TextMember& member : *members) {
    // A `JsonText` argument is copied as the text it came in, so a large telemetry sample reaches
    // its handler without a tree being built and written out again. Other members are parsed one
    // by one.
    args[std::string(member.key)] =
        is_text_arg(command, member.key)
            ? Json(std::string(member.value))
            : Json::parse(member.value.begin(), member.value.end(), nullptr, false);
  }
  return settle(name, command, args);
}

std::optional<CallOutcome> Router::call_parsed(std::string_view name, const Json& args) const {
  const auto found = commands_.find(name);
  if (found == commands_.end()) return std::nullopt;
  const Command& command = found->second;
  if (args.is_discarded() || !args.is_object()) {
    return argument_error(name, "expected a JSON object of arguments");
  }
  // Without such arguments the caller's tree can be used directly; the copy below is made only
  // when a member has to be replaced by its text.
  const bool has_text_args =
      std::any_of(command.args.begin(), command.args.end(),
                  [](const ArgSpec& s) { return s.type == ArgType::JsonText; });
  if (!has_text_args) return settle(name, command, args);
  Json with_texts = Json::object();
  for (const auto& member : args.items()) {
    with_texts[member.key()] =
        is_text_arg(command, member.key())
            ? Json(member.value().dump(-1, ' ', false, Json::error_handler_t::replace))
            : member.value();
  }
  return settle(name, command, with_texts);
}

// Both call paths meet here, with text arguments already held as strings.
CallOutcome Router::settle(std::string_view name, const Command& command, const Json& args) const {
  // Checks go in the declared order and stop at the first problem: `append_telemetry_log` with
  // `{}` gives "invalid arguments for command append_telemetry_log: missing required key sample".
  // Keys the command does not declare are not refused and reach the handler.
  for (const ArgSpec& spec : command.args) {
    const auto value = args.find(spec.key);
    if (value == args.end()) return argument_error(name, "missing required key " + spec.key);
    if (!matches(*value, spec.type)) {
      return argument_error(name, "key " + spec.key + " must be " + type_name(spec.type));
    }
  }

  // A handler that throws has released every lock on the way out (all locks are scoped), so
  // the state stays usable; the call fails with a clear text instead of poisoning anything.
  try {
    Result<Json> result = command.run(args);
    if (!result.ok()) return CallOutcome{false, result.error()};
    // `dump` stays inside the `try` because it throws when a string in the result is not valid
    // UTF-8.
    return CallOutcome{true, result.value().dump()};
  } catch (const std::exception& e) {
    return CallOutcome{false, "Internal error in " + std::string(name) + ": " + e.what()};
  } catch (...) {
    // Catches what does not derive from `std::exception`, so that no handler's exception leaves
    // the router.
    return CallOutcome{false, "Internal error in " + std::string(name)};
  }
}

std::string unknown_command_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

// Adapts a command that has nothing to return: success becomes JSON null, which `settle` writes as
// the text "null".
Result<Json> null_or_failure(const Status& status) {
  if (!status.ok()) return Result<Json>::failure(status.error());
  return Json(nullptr);
}

// Takes the result by value so the text can be moved into the JSON string.
Result<Json> text_or_failure(Result<std::string> text) {
  if (!text.ok()) return Result<Json>::failure(text.error());
  return Json(std::move(text.value()));
}

}  // namespace zelk
