/*
 * Checks which command texts the parser accepts and what it makes of them. A table pairs texts
 * with the expected command, or with nothing where the text must be refused, and a parameterised
 * test compares the two. A second test reads the commands declared for the page from a JSON file
 * and holds the parser to them, so a command added there must also be known to the grammar.
 */
#include "obd/command_grammar.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

namespace zelk::obd {

// GoogleTest finds this by the namespace of its argument, so it must stay outside the unnamed
// namespace. The page index is widened to int because a stream would print an 8-bit value as a
// character.
void PrintTo(const InterfaceCommand& c, std::ostream* os) {
  *os << c.word << '(' << c.ecu << ',' << int{c.page_index} << ',' << c.mask << ')';
}

namespace {

struct GrammarCase {
  std::string text;
  std::optional<InterfaceCommand> command;
};

// Fields not set by these helpers keep their defaults, and the comparison covers them, so the
// parser must leave the fields a command does not use at their defaults as well.
InterfaceCommand word(const char* w) { return InterfaceCommand{w}; }
InterfaceCommand raw(const char* request) {
  InterfaceCommand command{"RAW"};
  command.raw = request;
  return command;
}
// The period is 0 for CUSTOM TEST, whose text has no period field.
InterfaceCommand custom(const char* word, std::uint16_t header, const char* request,
                        std::uint32_t period_ms) {
  InterfaceCommand command{word};
  command.raw = request;
  command.header = header;
  command.period_ms = period_ms;
  return command;
}
// The ECU number of a MASK goes into ecu, whereas a CUSTOM request keeps its number in header.
InterfaceCommand mask(std::uint16_t ecu, std::uint8_t page, std::uint32_t bits) {
  return InterfaceCommand{"MASK", ecu, page, bits};
}

class Grammar : public ::testing::TestWithParam<GrammarCase> {};

// The failure message puts the text in quotes so that a leading or trailing space can be seen.
TEST_P(Grammar, AcceptsExactlyTheInterfaceCommands) {
  EXPECT_EQ(parse_command(GetParam().text), GetParam().command) << '"' << GetParam().text << '"';
}

// Neighbouring rows mark the edges. 7E0 and 7E7 pass as a CUSTOM header, 7DF and 7E8 do not, and
// lower-case 7e1 is refused there although MASK takes 7e8. A period of 3600000 passes, 0 and
// 3600001 do not. A mask may carry a plus sign and leading zeros, but 4294967296, one more than 32
// bits can hold, is refused and not wrapped to 0.
const GrammarCase kGrammarCases[] = {
    {"PING", word("PING")},
    {"POLL", word("POLL")},
    {"START", word("START")},
    {"PAUSE", word("PAUSE")},
    {"CLEAR", word("CLEAR")},
    {"RECORD", word("RECORD")},
    {"DIAG READ", word("DIAG READ")},
    {"DIAG CODES", std::nullopt},
    {"DIAG CLEAR", word("DIAG CLEAR")},
    {"ONE PID", word("ONE PID")},
    {"ONE PID ", std::nullopt},
    {"one pid", std::nullopt},
    // Requests handed to an adapter: upper-case hex of one to seven bytes, or an AT command
    // that only reads.
    {"RAW ATRV", raw("ATRV")},
    {"RAW ATDPN", raw("ATDPN")},
    {"RAW 010C", raw("010C")},
    {"RAW 0902", raw("0902")},
    {"RAW 01", raw("01")},
    {"RAW 01020304050607", raw("01020304050607")},
    {"RAW 0102030405060708", std::nullopt},
    {"RAW 010", std::nullopt},
    {"RAW 010c", std::nullopt},
    {"RAW 01 0C", std::nullopt},
    {"RAW ", std::nullopt},
    {"RAW", std::nullopt},
    {"RAW ATZ", std::nullopt},
    {"RAW ATE1", std::nullopt},
    {"RAW ATSP0", std::nullopt},
    {"RAW ATBRD08", std::nullopt},
    {"RAW ATMA", std::nullopt},
    {"RAW atrv", std::nullopt},
    {"RAW ATRV\r010C", std::nullopt},
    {"RAW 01\r", std::nullopt},
    // A driver's own requests: one ECU's header, service 22 with two identifier bytes, 21 or
    // 01 with one, and a period in ms.
    {"CUSTOM 7E1 221154 1000", custom("CUSTOM", 0x7E1, "221154", 1000)},
    {"CUSTOM 7E0 2101 500", custom("CUSTOM", 0x7E0, "2101", 500)},
    {"CUSTOM 7E7 01A6 3600000", custom("CUSTOM", 0x7E7, "01A6", 3600000)},
    {"CUSTOM TEST 7E1 221154", custom("CUSTOM TEST", 0x7E1, "221154", 0)},
    {"CUSTOM CLEAR", word("CUSTOM CLEAR")},
    {"CUSTOM 7E1 221154 0", std::nullopt},
    {"CUSTOM 7E1 221154 3600001", std::nullopt},
    {"CUSTOM 7E1 221154", std::nullopt},
    {"CUSTOM 7DF 221154 1000", std::nullopt},
    {"CUSTOM 7E8 221154 1000", std::nullopt},
    {"CUSTOM 7e1 221154 1000", std::nullopt},
    {"CUSTOM 7E1 2211 1000", std::nullopt},
    {"CUSTOM 7E1 22115400 1000", std::nullopt},
    {"CUSTOM 7E1 210100 1000", std::nullopt},
    {"CUSTOM 7E1 0400 1000", std::nullopt},
    {"CUSTOM 7E1 ATSH7E0 1000", std::nullopt},
    {"CUSTOM 7E1 22115g 1000", std::nullopt},
    {"CUSTOM TEST 7E1 221154 1000", std::nullopt},
    {"CUSTOM CLEAR 7E1", std::nullopt},
    {"MASK 7E8 0 1572864", mask(0x7E8, 0, 1572864)},
    {"MASK 7e8 0 1572864", mask(0x7E8, 0, 1572864)},
    {"MASK 7eF 7 4294967295", mask(0x7EF, 7, 4294967295u)},
    {"MASK 7EF 7 +0004294967295", mask(0x7EF, 7, 4294967295u)},
    {"MASK 7E8 0 0", mask(0x7E8, 0, 0)},
    {"MASK 7E8 0 +0", mask(0x7E8, 0, 0)},
    {"MASK 7E8 0 00000000000000000042", mask(0x7E8, 0, 42)},  // 31 bytes
    // Fixed words are exact and case-sensitive.
    {"start", std::nullopt},
    {"Start", std::nullopt},
    {"START ", std::nullopt},
    {" START", std::nullopt},
    {"STARTX", std::nullopt},
    {"PAUSE\r", std::nullopt},
    {"PING\n", std::nullopt},
    {"DIAG", std::nullopt},
    {"DIAG  READ", std::nullopt},
    {"diag clear", std::nullopt},
    {"DIAG CLEAR ", std::nullopt},
    {"DIAG ERASE", std::nullopt},
    {"", std::nullopt},
    {"MASK", std::nullopt},
    {"mask 7E8 0 1", std::nullopt},
    // ECU: three hex digits, 7E8..7EF.
    {"MASK 7E7 0 1", std::nullopt},
    {"MASK 7F0 0 1", std::nullopt},
    {"MASK 07E8 0 1", std::nullopt},
    {"MASK 7E 0 1", std::nullopt},
    {"MASK +E8 0 1", std::nullopt},
    {"MASK 7G8 0 1", std::nullopt},
    // Page index: one digit 0..7.
    {"MASK 7E8 8 1", std::nullopt},
    {"MASK 7E8 00 1", std::nullopt},
    {"MASK 7E8 + 1", std::nullopt},
    // Mask: decimal u32.
    {"MASK 7E8 0 4294967296", std::nullopt},
    {"MASK 7E8 0 99999999999", std::nullopt},
    {"MASK 7E8 0 -1", std::nullopt},
    {"MASK 7E8 0 -0", std::nullopt},
    {"MASK 7E8 0 +", std::nullopt},
    {"MASK 7E8 0 ++1", std::nullopt},
    {"MASK 7E8 0 1a", std::nullopt},
    {"MASK 7E8 0 0x10", std::nullopt},
    {"MASK 7E8 0  1", std::nullopt},
    // Fields: exactly four, single spaces, nothing around.
    {"MASK 7E8 0", std::nullopt},
    {"MASK 7E8 0 ", std::nullopt},
    {"MASK 7E8 0 1 ", std::nullopt},
    {"MASK 7E8 0 1 2", std::nullopt},
    {"MASK  7E8 0 1", std::nullopt},
    {" MASK 7E8 0 1", std::nullopt},
    {"MASK\t7E8 0 1", std::nullopt},
    // At most 31 bytes, even when well formed.
    {"MASK 7E8 0 000000000000000000042", std::nullopt},
};

// The prefix makes this suite Cases/Grammar, which keeps it apart from the plain Grammar suite of
// the next test.
INSTANTIATE_TEST_SUITE_P(Cases, Grammar, ::testing::ValuesIn(kGrammarCases));

// The words and built texts the page sends, as interface-commands.json declares them (a vitest
// test holds ui/protocol/commands.ts to the same file).
TEST(Grammar, AcceptsEveryCommandThePageSends) {
  std::ifstream file(ZELK_COMMANDS_FILE);
  // With exceptions switched off, a missing or malformed file gives a discarded value, which the
  // next check turns into a test failure.
  const auto declared = nlohmann::json::parse(file, nullptr, false);
  ASSERT_FALSE(declared.is_discarded());
  // Ties the longest length declared for the page to the parser's own limit, so neither can change
  // alone.
  EXPECT_EQ(declared["longest"].get<std::size_t>(), kLongestCommand);
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(declared["words"].empty());
  for (const auto& [name, text] : declared["words"].items()) {
    // A fixed word must come back as its own text, with every other field at its default.
    EXPECT_EQ(parse_command(text.get<std::string>()), word(text.get<std::string>().c_str()))
        << name;
  }
  ASSERT_FALSE(declared["built"].empty());
  for (const auto& built : declared["built"]) {
    InterfaceCommand expected{built["word"].get<std::string>()};
    // A key absent from the entry means that the field must be zero or empty, so an entry names
    // only the fields its command uses. The typed defaults also choose the type that value()
    // returns.
    expected.ecu = built.value("ecu", std::uint16_t{0});
    expected.page_index = built.value("pageIndex", std::uint8_t{0});
    expected.mask = built.value("mask", std::uint32_t{0});
    expected.raw = built.value("request", std::string());
    expected.header = built.value("header", std::uint16_t{0});
    expected.period_ms = built.value("periodMs", std::uint32_t{0});
    EXPECT_EQ(parse_command(built["text"].get<std::string>()), expected) << built["text"];
  }
}

}  // namespace
}  // namespace zelk::obd
