/*
 * The tests feed message text to answer_bridge_message and compare the whole reply string. A reply
 * starts with 1 and the result as JSON, or with 0 and a plain error text. Messages run against a
 * router holding three small commands, so a reply shows both how the envelope was read and what
 * reached the command. One parameterised table holds most cases; the exact size limit and extreme
 * nesting have tests of their own.
 */
#include "shell/bridge_envelope.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelk::shell {
namespace {

// "echo" answers with the arguments it received; "refuse" fails with its own text.
Router make_router() {
  Router router;
  // The handler returns all its arguments, so keys beyond the declared "text" show up in the reply
  // too. EXPECT is used here because gtest's ASSERT macros need a function that returns void.
  EXPECT_TRUE(router
                  .add("echo", "test", {{"text", ArgType::String}},
                       [](const Json& args) -> Result<Json> { return Json(args); })
                  .ok());
  // With no declared arguments this command succeeds on an empty or absent args, which lets the
  // envelope cases vary the other keys alone. Its empty array makes the reply "1[]".
  EXPECT_TRUE(
      router
          .add("list_ports", "test", {}, [](const Json&) -> Result<Json> { return Json::array(); })
          .ok());
  // The failure text carries no prefix here; the leading 0 in "0Not connected" is added on the way
  // out.
  EXPECT_TRUE(
      router
          .add("refuse", "test", {},
               [](const Json&) -> Result<Json> { return Result<Json>::failure("Not connected"); })
          .ok());
  return router;
}

struct EnvelopeCase {
  // Becomes part of the gtest test name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  // A std::string rather than a literal, since some messages are built at run time, such as 100
  // opening and 100 closing brackets.
  std::string message;
  // Compared byte for byte, so key order counts: echo returns "n" before "text" although the
  // message sent them the other way round.
  std::string reply;
};

class BridgeEnvelope : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(BridgeEnvelope, RepliesAsExpected) {
  // Each case gets a router of its own, so no case depends on another having run.
  const Router router = make_router();
  EXPECT_EQ(answer_bridge_message(router, GetParam().message), GetParam().reply);
}

// The prefix for messages whose envelope cannot be read: bad JSON, no object, or a missing or
// mistyped id or command.
const std::string kMalformed = "0malformed bridge message: ";
// Wrongly typed args are reported against the named command, without the malformed prefix.
const std::string kNotAnObject =
    "0invalid arguments for command echo: expected a JSON object of arguments";

const EnvelopeCase kEnvelopeCases[] = {
    // Well-formed.
    {"call_with_args", R"({"id":1,"command":"echo","args":{"text":"hi"}})", R"(1{"text":"hi"})"},
    {"args_reach_the_command_whole",
     R"({"id":2,"command":"echo","args":{"text":"é\n","n":[1,2.5,{"b":null}]}})",
     R"(1{"n":[1,2.5,{"b":null}],"text":"é\n"})"},
    {"args_left_out", R"({"id":3,"command":"list_ports"})", "1[]"},
    {"id_zero_and_key_order_free", R"({"args":{},"command":"list_ports","id":0})", "1[]"},
    {"largest_id", R"({"id":18446744073709551615,"command":"list_ports"})", "1[]"},
    {"unknown_keys_ignored", R"({"id":4,"command":"list_ports","extra":true})", "1[]"},
    {"whitespace_around", " \n{\"id\":5,\"command\":\"list_ports\"}\t", "1[]"},
    {"command_failure", R"({"id":6,"command":"refuse","args":{}})", "0Not connected"},
    {"unknown_command", R"({"id":7,"command":"Echo","args":{}})", "0Command Echo not found"},
    {"argument_missing", R"({"id":8,"command":"echo","args":{}})",
     "0invalid arguments for command echo: missing required key text"},
    {"argument_of_wrong_type", R"({"id":8,"command":"echo","args":{"text":1}})",
     "0invalid arguments for command echo: key text must be a string"},
    // Messages the quick reader leaves to the full parser read the same.
    {"escaped_command", R"({"id":11,"command":"list\u005fports"})", "1[]"},
    {"escaped_argument", R"({"id":12,"command":"echo","args":{"text":"a\"b"}})",
     R"(1{"text":"a\"b"})"},
    {"repeated_key_last_wins", R"({"id":13,"command":"refuse","command":"list_ports"})", "1[]"},
    {"deep_arguments",
     R"({"id":14,"command":"echo","args":{"text":"t","deep":)" + std::string(100, '[') +
         std::string(100, ']') + "}}",
     R"(1{"deep":)" + std::string(100, '[') + std::string(100, ']') + R"(,"text":"t"})"},
    // A lone UTF-16 surrogate escape, as JavaScript writes one, is read as U+FFFD; a pair
    // stays the character it names, and an escaped backslash before "u" is no escape.
    {"lone_high_surrogate", R"({"id":15,"command":"echo","args":{"text":"a\ud800b"}})",
     "1{\"text\":\"a\xEF\xBF\xBD"
     "b\"}"},
    {"lone_low_surrogate", R"({"id":16,"command":"echo","args":{"text":"\uDC00"}})",
     "1{\"text\":\"\xEF\xBF\xBD\"}"},
    {"high_surrogate_at_the_end", R"({"id":17,"command":"echo","args":{"text":"\ud83d"}})",
     "1{\"text\":\"\xEF\xBF\xBD\"}"},
    {"two_high_surrogates", R"({"id":18,"command":"echo","args":{"text":"\ud83d\ud83d\ude00"}})",
     "1{\"text\":\"\xEF\xBF\xBD\xF0\x9F\x98\x80\"}"},
    {"surrogate_pair", R"({"id":19,"command":"echo","args":{"text":"\ud83d\ude00"}})",
     "1{\"text\":\"\xF0\x9F\x98\x80\"}"},
    {"lone_surrogate_in_a_key", R"({"id":20,"command":"echo","args":{"text":"t","\udfff":1}})",
     "1{\"text\":\"t\",\"\xEF\xBF\xBD\":1}"},
    {"escaped_backslash_then_u", R"({"id":21,"command":"echo","args":{"text":"\\ud800"}})",
     R"(1{"text":"\\ud800"})"},
    // Malformed envelopes.
    {"missing_id", R"({"command":"list_ports","args":{}})", kMalformed + "missing id"},
    {"id_a_string", R"({"id":"1","command":"list_ports"})",
     kMalformed + "id must be an unsigned integer"},
    {"id_negative", R"({"id":-1,"command":"list_ports"})",
     kMalformed + "id must be an unsigned integer"},
    {"id_fraction", R"({"id":1.5,"command":"list_ports"})",
     kMalformed + "id must be an unsigned integer"},
    {"id_float_form", R"({"id":1.0,"command":"list_ports"})",
     kMalformed + "id must be an unsigned integer"},
    {"id_null", R"({"id":null,"command":"list_ports"})",
     kMalformed + "id must be an unsigned integer"},
    {"missing_command", R"({"id":9,"args":{}})", kMalformed + "missing command"},
    {"command_a_number", R"({"id":9,"command":7})", kMalformed + "command must be a string"},
    {"command_null", R"({"id":9,"command":null})", kMalformed + "command must be a string"},
    {"args_an_array", R"({"id":10,"command":"echo","args":["hi"]})", kNotAnObject},
    {"args_a_string", R"({"id":10,"command":"echo","args":"{\"text\":\"hi\"}"})", kNotAnObject},
    {"args_null", R"({"id":10,"command":"echo","args":null})", kNotAnObject},
    {"empty_text", "", kMalformed + "not JSON"},
    {"not_json", "{id:1,command:'echo'}", kMalformed + "not JSON"},
    {"cut_short", R"({"id":1,"command":"echo","args":{"text":"h)", kMalformed + "not JSON"},
    {"trailing_text", R"({"id":1,"command":"list_ports"} x)", kMalformed + "not JSON"},
    {"two_messages", R"({"id":1,"command":"list_ports"}{"id":2,"command":"list_ports"})",
     kMalformed + "not JSON"},
    {"invalid_utf8", "{\"id\":1,\"command\":\"echo\",\"args\":{\"text\":\"\xff\"}}",
     kMalformed + "not JSON"},
    {"an_array", R"([1,"echo",{}])", kMalformed + "not a JSON object"},
    {"a_string", R"("echo")", kMalformed + "not a JSON object"},
    {"json_null", "null", kMalformed + "not a JSON object"},
    {"huge_text",
     R"({"id":1,"command":"echo","args":{"text":")" + std::string(kMaxBridgeMessageBytes, 'x') +
         R"("}})",
     "0Bridge message too large"},
};

// The name function makes a failing case readable, as in
// Table/BridgeEnvelope.RepliesAsExpected/missing_id, where gtest would otherwise use the index.
INSTANTIATE_TEST_SUITE_P(Table, BridgeEnvelope, ::testing::ValuesIn(kEnvelopeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeEnvelopeSize, MessageAtTheLimitIsRead) {
  const std::string head = R"({"id":1,"command":"echo","args":{"text":")";
  const std::string tail = R"("}})";
  // The limit covers the whole message, not just the text. The head takes 41 bytes and the tail 3,
  // so the text is 44 bytes short of the limit and the sum meets it exactly.
  const std::string text(kMaxBridgeMessageBytes - head.size() - tail.size(), 'x');
  // The full text is expected back, which shows that a message of exactly the limit is neither
  // refused nor cut.
  EXPECT_EQ(answer_bridge_message(make_router(), head + text + tail),
            R"(1{"text":")" + text + R"("})");
}

// A message 100,000 levels deep (600 KB, well under the size limit) once crashed the program
// as its arguments were written back out; it is refused before a tree is built of it.
TEST(BridgeEnvelopeDepth, DeepArgumentsAreRefusedAsMalformed) {
  const std::size_t levels = 100000;
  // The brackets balance, so this is valid JSON and only its depth can get it refused. The table's
  // case with 100 levels has the same form and passes.
  const std::string message = R"({"id":7,"command":"echo","args":{"text":)" +
                              std::string(levels, '[') + std::string(levels, ']') + "}}";
  // The reply names the depth limit instead of the general "not JSON" text, and echo is not run.
  EXPECT_EQ(answer_bridge_message(make_router(), message),
            "0malformed bridge message: nested deeper than 256 levels");
}

}  // namespace
}  // namespace zelk::shell
