// The adapter layer against adapters no simulator plays: answers longer than any real one, and
// answers no ELM327 gives. Each over a real pseudo-terminal, as the program opens it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "elm327/adapter_port.hpp"
#include "elm327/link_driver.hpp"
#include "support/heard_link.hpp"
#include "support/scripted_adapter.hpp"

namespace zelk::elm327 {
namespace {

using testing::ScriptedAdapter;

// Two digits and the terminating zero fit in `text` because the mask keeps the value within one
// byte.
std::string hex_byte(unsigned value) {
  char text[4];
  static_cast<void>(std::snprintf(text, sizeof text, "%02X", value & 0xFFU));
  return text;
}

// One ECU's response as 11-bit CAN prints it with headers on: ISO-TP frames, padded.
std::string can_frames(int ecu, const std::vector<unsigned>& bytes) {
  // Needs at least six bytes, as the first frame is filled without a length check.
  char id[8];
  static_cast<void>(std::snprintf(id, sizeof id, "%03X", static_cast<unsigned>(ecu)));
  std::string text = id;
  // The length's high digit shares a byte with the frame type. For 512 bytes (0x200) this gives 12
  // 00.
  text += "1" + hex_byte(bytes.size() >> 8).substr(1) + hex_byte(bytes.size());
  std::size_t at = 0;
  for (; at < 6; ++at) text += hex_byte(bytes[at]);
  // Only the low hex digit of the index is printed, so the sequence runs 1 to F and then wraps to
  // 0, as ISO-TP counts. The 506 bytes left after the first frame of a 512-byte message take 73
  // frames, so it wraps several times.
  for (unsigned index = 1; at < bytes.size(); ++index) {
    text += std::string("\r") + id + "2" + hex_byte(index).substr(1);
    // `at` keeps advancing past the end, which pads the last frame to seven bytes and also ends
    // the outer loop.
    for (int i = 0; i < 7; ++i, ++at) text += at < bytes.size() ? hex_byte(bytes[at]) : "00";
  }
  return text + "\r";
}

// Eight ECUs with 255 stored codes each: some 12 KB in one answer.
std::string eight_full_fault_memories() {
  std::string text;
  for (int ecu = 0x7E8; ecu <= 0x7EF; ++ecu) {
    // 2 + 255 * 2 = 512 bytes an ECU. That is 74 frames of 20 characters, and eight ECUs make
    // 11840 characters.
    std::vector<unsigned> bytes{0x43, 255};
    for (unsigned code = 0; code < 255; ++code) bytes.insert(bytes.end(), {0x01, code});
    text += can_frames(ecu, bytes);
  }
  return text;
}

TEST(HostileAdapter, AnAnswerOfManyKilobytesIsReadWholeAndNothingSpillsIntoTheNext) {
  const std::string stored = eight_full_fault_memories();
  ASSERT_GT(stored.size(), 8192U);
  // An empty result leaves the command to ScriptedAdapter's own answer; that is how the link gets
  // through its setup to the hello.
  ScriptedAdapter adapter([&](const std::string& command) -> std::optional<std::string> {
    if (command == "03") return stored;
    if (command == "07") return std::string("7E80247000000000000\r");
    if (command == "0902")
      return std::string("7E81014490201575A45\r7E821314C4D4B353552\r7E82241313233343536\r");
    return std::nullopt;
  });
  Heard heard;
  auto link = serial::Link::open(adapter.path(), heard.events(),
                                 port_driver(LinkKind::Elm327, adapter.path()));
  ASSERT_TRUE(link.ok()) << link.error();
  ASSERT_TRUE(heard.of_type("hello"));
  ASSERT_TRUE(link.value().send("DIAG READ").ok());
  // diag_end is the last line of a read, so once it is here heard.lines() holds the whole result.
  const auto end = heard.of_type("diag_end");
  ASSERT_TRUE(end);
  // The default of -1 makes a missing field fail instead of passing as zero.
  EXPECT_EQ(end->value("dropped", -1), 0);
  std::vector<int> stored_ecus;
  bool pending = false;
  bool vin = false;
  for (const Json& line : heard.lines()) {
    if (line.value("type", "") == "codes" && line.value("service", 0) == 3) {
      stored_ecus.push_back(line.value("ecu", 0));
      EXPECT_EQ(line["codes"].size(), 255U);
    }
    pending = pending || (line.value("type", "") == "codes" && line.value("service", 0) == 7);
    vin = vin || line.value("vin", "") == "WZE1LMK55RA123456";
  }
  // Comparing the whole list also catches an ECU reported twice or out of order.
  EXPECT_EQ(stored_ecus,
            (std::vector<int>{0x7E8, 0x7E9, 0x7EA, 0x7EB, 0x7EC, 0x7ED, 0x7EE, 0x7EF}));
  EXPECT_TRUE(pending) << "the pending codes are read from their own answer";
  EXPECT_TRUE(vin) << "and the VIN from its own";
}

TEST(HostileAdapter, AnswersNoElm327GivesAreLinkErrorsNeverReadingsAndEndTheLink) {
  struct Case {
    const char* name;
    std::string answer;
  };
  // The frame cases break one rule each. 0F declares 15 bytes where seven follow; 10 FF declares
  // 255 where 13 arrive; and 23 comes where 21 is due. The line past the bound is made of 4s,
  // which are valid hex, so the digits themselves give no reason to reject it.
  const Case cases[] = {
      {"binary", "\x01\x02\xFF\xFE\x1B[2J\x80\r"},
      {"NUL bytes only", std::string(64, '\0') + "\r"},
      {"the request echoed", "010C0D\r"},
      {"a single frame longer than its frame", "7E80F410C1AF80D32\r"},
      {"a first frame whose length never comes", "7E810FF410C1AF80D\r7E82132000000000000\r"},
      {"consecutive frames out of order",
       "7E8100A410C1AF80D32\r7E82305000000000000\r7E82205000000000000\r"},
      {"a line past the bound", std::string(AdapterPort::kLongestAnswer + 4096, '4')},
      {"a line that never ends", std::string(ScriptedAdapter::kEndless)},
  };
  for (const Case& c : cases) {
    // The odd answers start only after ATDPN, and AT commands keep their normal ones. Otherwise
    // the link could fail during setup and the hello below would never come.
    bool set_up = false;
    ScriptedAdapter adapter([&](const std::string& command) -> std::optional<std::string> {
      if (command == "ATDPN") set_up = true;
      if (!set_up || command.starts_with("AT")) return std::nullopt;
      return c.answer;
    });
    Heard heard;
    auto link = serial::Link::open(adapter.path(), heard.events(),
                                   port_driver(LinkKind::Elm327, adapter.path()));
    ASSERT_TRUE(link.ok()) << link.error();
    ASSERT_TRUE(heard.of_type("hello")) << c.name;
    // Engine and vehicle speed of the engine ECU, asked together.
    for (const char* command : {"CLEAR", "MASK 7E8 0 1572864", "POLL"})
      ASSERT_TRUE(link.value().send(command).ok());
    // Waiting for the end first means that the lines checked next include all that was reported
    // before the link gave up.
    EXPECT_EQ(heard.end(), "The adapter is not answering in a form we can read") << c.name;
    for (const Json& line : heard.lines()) {
      const std::string type = line.value("type", "");
      EXPECT_TRUE(type != "negative" && type != "value" && type != "obd") << c.name << ": " << type;
    }
  }
}

}  // namespace
}  // namespace zelk::elm327
