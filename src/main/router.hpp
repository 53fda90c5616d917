#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace zelk {

using Json = nlohmann::json;

// How an argument must look in the call's argument object.
enum class ArgType {
  String,  // a JSON string
  U32,     // a JSON integer 0..4294967295 (no fraction, no sign)
  Size,    // a JSON integer 0..2^53-1: a byte count or offset, which the page holds exactly
  Any,     // any JSON value
  // Any JSON value, handed to the command as its JSON text (a JSON string holding it): a large
  // value arriving as text is passed on without being built into a tree.
  JsonText,
};

struct ArgSpec {
  std::string key;
  ArgType type;
};

// What a settled call carries back to the web content: the result JSON text, or the error text.
struct CallOutcome {
  bool ok;
  std::string body;
};

// The family whose commands the shell runs on the window's own thread, at once, instead of on a
// thread of their own: for the few that must touch objects of that thread and never wait.
inline constexpr const char* kWindowThreadFamily = "window thread";

// Matches exact command names, checks arguments by key before the command runs, runs it and
// settles. Arguments reach the handler already checked against its specs. Calls may come from
// several threads at once: after start-up the router itself is only read.
class Router {
 public:
  using Handler = std::function<Result<Json>(const Json& args)>;

  // Registers a command of `family`: the commands of one family share what they work on (a
  // managed state, the port, the secret store), so the shell runs a family's calls one at a time
  // in the order the page made them and runs different families side by side. A name the router
  // already holds is refused.
  Status add(std::string name, std::string family, std::vector<ArgSpec> args, Handler run);

  // The family a command was registered with; nullopt for a name the router does not hold.
  std::optional<std::string_view> family(std::string_view name) const;
  // Every registered name, in byte order.
  std::vector<std::string> names() const;

  // nullopt when no command of that name exists: the shell fails the call with its own text.
  // The arguments are JSON text, as the bridge receives them; each is parsed once on its way to
  // the command.
  std::optional<CallOutcome> call(std::string_view name, std::string_view args_json) const;
  // The same for arguments already parsed.
  std::optional<CallOutcome> call_parsed(std::string_view name, const Json& args) const;

 private:
  struct Command {
    std::string family;
    std::vector<ArgSpec> args;
    Handler run;
  };
  static bool is_text_arg(const Command& command, std::string_view key);
  CallOutcome settle(std::string_view name, const Command& command, const Json& args) const;

  std::map<std::string, Command, std::less<>> commands_;
};

// The shell's text for a call the router does not handle.
std::string unknown_command_text(std::string_view name);

// A handler's answer for a step that hands back nothing: null, or the step's failure text.
Result<Json> null_or_failure(const Status& status);
// A handler's answer for a step that hands back a path or other text: the text, or the failure.
Result<Json> text_or_failure(Result<std::string> text);

}  // namespace zelk
