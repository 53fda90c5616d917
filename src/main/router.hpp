#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "serial/result.hpp"

namespace zelk {

using Json = nlohmann::json;

// How an argument must look in the call's argument object.
enum class ArgType {
  String,  // a JSON string
  U32,     // a JSON integer 0..4294967295 (no fraction, no sign)
  Any,     // any JSON value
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

// Matches exact command names, checks arguments by key before the command runs, runs it
// synchronously and settles. Arguments reach the handler already checked against its specs.
class Router {
 public:
  using Handler = std::function<Result<Json>(const Json& args)>;

  void add(std::string name, std::vector<ArgSpec> args, Handler run);

  // nullopt when no command of that name exists: the shell fails the call with its own text.
  std::optional<CallOutcome> call(std::string_view name, std::string_view args_json) const;

 private:
  struct Command {
    std::vector<ArgSpec> args;
    Handler run;
  };
  std::map<std::string, Command, std::less<>> commands_;
};

// The shell's text for a call the router does not handle.
std::string unknown_command_text(std::string_view name);

}  // namespace zelk
