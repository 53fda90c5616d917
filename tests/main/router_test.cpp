/*
 * Checks how Router turns a command name and JSON argument text into an outcome. A call looks up
 * the name, checks the arguments against the types declared at registration, runs the handler and
 * writes its result out as JSON. An unknown name gives no outcome at all, while bad arguments, a
 * handler's failure and an exception all give an outcome whose ok is false and whose body is the
 * error text. Handlers here count their runs, so the tests can tell a refusal before the handler
 * from a failure inside it.
 */
#include "main/router.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zelk {
namespace {

struct DispatchCase {
  const char* name;
  const char* command;
  const char* args;
  // False means that call returns no outcome; ok and body are then not looked at.
  bool handled;
  bool ok;
  const char* body;  // result JSON, or a prefix of the error text
};

class RouterDispatch : public ::testing::TestWithParam<DispatchCase> {};

// Builds a router whose four commands cover the ways a handler can end: a value, a failure, a null
// result and an exception. The handlers keep a reference to runs, which must therefore outlive the
// returned router.
Router make_router(int& runs) {
  Router router;
  EXPECT_TRUE(router
                  .add("connect_serial", "test",
                       {{"path", ArgType::String}, {"connection", ArgType::U32}},
                       [&runs](const Json& args) -> Result<Json> {
                         ++runs;
                         // Joins both arguments into one string, so the body shows that each
                         // arrived with its value: "/dev/x" and 3 give "/dev/x#3".
                         return Json(args["path"].get<std::string>() + "#" +
                                     std::to_string(args["connection"].get<std::uint32_t>()));
                       })
                  .ok());
  EXPECT_TRUE(router
                  .add("send_command", "test", {{"command", ArgType::String}},
                       [&runs](const Json&) -> Result<Json> {
                         ++runs;
                         // The failure text becomes the body as it is, without JSON quotes around
                         // it.
                         return Result<Json>::failure("Not connected");
                       })
                  .ok());
  EXPECT_TRUE(router
                  .add("append_telemetry_log", "test", {{"sample", ArgType::Any}},
                       [&runs](const Json&) -> Result<Json> {
                         ++runs;
                         // A null result is still a success: its body is the text "null" and ok is
                         // true.
                         return Json(nullptr);
                       })
                  .ok());
  EXPECT_TRUE(router
                  .add("explode", "test", {},
                       [&runs](const Json&) -> Result<Json> {
                         ++runs;
                         throw std::runtime_error("boom");
                       })
                  .ok());
  return router;
}

TEST_P(RouterDispatch, SettlesAsExpected) {
  const DispatchCase& c = GetParam();
  int runs = 0;
  const Router router = make_router(runs);
  const auto outcome = router.call(c.command, c.args);
  // Fatal on a mismatch, because the lines below dereference the outcome.
  ASSERT_EQ(outcome.has_value(), c.handled);
  if (!c.handled) {
    EXPECT_EQ(runs, 0);
    return;
  }
  EXPECT_EQ(outcome->ok, c.ok);
  // rfind with position 0 matches only at the start, so body is compared as a prefix. This lets a
  // case give just "invalid arguments" and leave the details of the message open.
  EXPECT_EQ(outcome->body.rfind(c.body, 0), 0u) << outcome->body;
}

// The connection cases mark out U32: 4294967295 passes, while 4294967296, -1 and 1.5 are refused
// instead of being wrapped or rounded. 2.0 is refused too, since JSON reads it as a floating-point
// number. In the successful cases the quotes inside the raw strings belong to the expected JSON
// body.
const DispatchCase kDispatchCases[] = {
    {"known", "connect_serial", R"({"path":"/dev/x","connection":3})", true, true, R"("/dev/x#3")"},
    {"max_generation", "connect_serial", R"({"path":"/dev/x","connection":4294967295})", true, true,
     R"("/dev/x#4294967295")"},
    {"extra_keys_ignored", "connect_serial", R"({"path":"p","connection":0,"x":1})", true, true,
     R"("p#0")"},
    {"command_error_text", "send_command", R"({"command":"START"})", true, false, "Not connected"},
    {"null_result", "append_telemetry_log", R"({"sample":{"b":1}})", true, true, "null"},
    {"any_accepts_null", "append_telemetry_log", R"({"sample":null})", true, true, "null"},
    {"unknown_name", "connect", R"({})", false, false, ""},
    {"name_is_case_sensitive", "List_Ports", R"({})", false, false, ""},
    {"missing_argument", "connect_serial", R"({"path":"/dev/x"})", true, false,
     "invalid arguments for command connect_serial: missing required key connection"},
    {"wrong_type", "connect_serial", R"({"path":7,"connection":1})", true, false,
     "invalid arguments for command connect_serial: key path must be a string"},
    {"negative_connection", "connect_serial", R"({"path":"p","connection":-1})", true, false,
     "invalid arguments for command connect_serial: key connection"},
    {"fractional_connection", "connect_serial", R"({"path":"p","connection":1.5})", true, false,
     "invalid arguments"},
    {"integral_float_connection", "connect_serial", R"({"path":"p","connection":2.0})", true, false,
     "invalid arguments"},
    {"too_large_connection", "connect_serial", R"({"path":"p","connection":4294967296})", true,
     false, "invalid arguments"},
    {"string_connection", "connect_serial", R"({"path":"p","connection":"1"})", true, false,
     "invalid arguments"},
    {"args_not_object", "send_command", R"(["START"])", true, false, "invalid arguments"},
    {"args_not_json", "send_command", R"({oops)", true, false, "invalid arguments"},
    {"handler_throws", "explode", R"({})", true, false, "Internal error in explode: boom"},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RouterDispatch, ::testing::ValuesIn(kDispatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table above checks the error texts; this checks that the handler did not run, once for a
// value out of range and once for a missing key.
TEST(Router, ArgumentErrorsStopBeforeTheCommandRuns) {
  int runs = 0;
  const Router router = make_router(runs);
  router.call("connect_serial", R"({"path":"p","connection":-4})");
  router.call("connect_serial", R"({"connection":1})");
  EXPECT_EQ(runs, 0);
}

TEST(Router, AThrowingHandlerLeavesItsStateUsable) {
  std::mutex state;
  int value = 0;
  Router router;
  ASSERT_TRUE(router
                  .add("bump", "test", {{"fail", ArgType::Any}},
                       [&](const Json& args) -> Result<Json> {
                         // Released as the exception unwinds the handler. Were it still held, the
                         // second call would lock a mutex its own thread already owns.
                         std::lock_guard lock(state);
                         ++value;
                         if (args["fail"] == true) throw std::runtime_error("inside");
                         return Json(value);
                       })
                  .ok());
  EXPECT_FALSE(router.call("bump", R"({"fail":true})")->ok);
  const auto next = router.call("bump", R"({"fail":false})");
  ASSERT_TRUE(next->ok);
  // The count rose before the throw and is not rolled back: 1 from the failed call, 2 from this
  // one.
  EXPECT_EQ(next->body, "2");
}

// A JsonText argument reaches the command as the text of its value, whichever way the
// arguments arrived; the other arguments arrive parsed.
TEST(Router, JsonTextArgumentsReachTheCommandAsText) {
  Router router;
  ASSERT_TRUE(router
                  .add("keep", "test", {{"sample", ArgType::JsonText}, {"n", ArgType::U32}},
                       [](const Json& args) -> Result<Json> { return args; })
                  .ok());
  // The handler returns its arguments, so the body shows what it received. The space in "[1, 2]"
  // survives, which shows that the text is taken as sent and not written out again; n comes back
  // as the number 3.
  EXPECT_EQ(router.call("keep", R"({"sample": {"b":[1, 2]},"n":3})")->body,
            R"({"n":3,"sample":"{\"b\":[1, 2]}"})");
  // An escape sends the arguments through the full parser: the text is then written out again.
  EXPECT_EQ(router.call("keep", R"({"sample":{"b":"\u0041"},"n":3})")->body,
            R"({"n":3,"sample":"{\"b\":\"A\"}"})");
  // Arguments that arrive already parsed have no original text, so the value is written out
  // compactly, without the space.
  EXPECT_EQ(router.call_parsed("keep", Json{{"sample", {1, 2}}, {"n", 3}})->body,
            R"({"n":3,"sample":"[1,2]"})");
  EXPECT_EQ(router.call("keep", R"({"n":3})")->body,
            "invalid arguments for command keep: missing required key sample");
}

// A sample nested 100,000 levels deep once overflowed the stack as its text was written back
// out; it is refused before it is parsed, and a sample within the bound still goes through.
TEST(Router, ArgumentsNestedBeyondTheBoundAreRefusedUnparsed) {
  int runs = 0;
  Router router;
  ASSERT_TRUE(router
                  .add("keep", "test", {{"sample", ArgType::JsonText}},
                       [&runs](const Json&) -> Result<Json> {
                         ++runs;
                         return Json(nullptr);
                       })
                  .ok());
  // The brackets are balanced, so the text is valid JSON at any depth and only the bound can
  // refuse it. The enclosing object adds a level: sample(200) is 201 deep, below the 256 allowed.
  const auto sample = [](std::size_t levels) {
    return R"({"sample":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
  };
  const auto deep = router.call("keep", sample(100000));
  ASSERT_FALSE(deep->ok);
  EXPECT_EQ(deep->body, "invalid arguments for command keep: nested deeper than 256 levels");
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(router.call("keep", sample(200))->ok);
  EXPECT_EQ(runs, 1);
}

TEST(Router, RefusesANameItAlreadyHoldsAndKeepsTheFirst) {
  Router router;
  // Captures only the pointer, which is enough because every text passed in is a string literal.
  const auto answer = [](const char* text) {
    return [text](const Json&) -> Result<Json> { return Json(text); };
  };
  ASSERT_TRUE(router.add("list_ports", "serial", {}, answer("first")).ok());
  const Status again = router.add("list_ports", "other", {}, answer("second"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "command list_ports is registered twice");
  EXPECT_EQ(router.call("list_ports", "{}")->body, R"("first")");
  // The refused registration changes neither the handler nor the family: it is still "serial", not
  // "other".
  EXPECT_EQ(router.family("list_ports"), "serial");
  // Names are exact: another spelling is another command.
  EXPECT_TRUE(router.add("List_ports", "serial", {}, answer("third")).ok());
  // The names come in byte order, not in the order they were added: capital "L" sorts before "l",
  // although it was registered later.
  EXPECT_EQ(router.names(), (std::vector<std::string>{"List_ports", "list_ports"}));
  EXPECT_EQ(router.family("missing"), std::nullopt);
}

}  // namespace
}  // namespace zelk
