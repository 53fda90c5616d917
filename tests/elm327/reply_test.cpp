/*
 * Checks the path from an adapter's raw text to what is reported, one stage at a time. parse_reply
 * takes the text, the bus protocol and the EcuNames, and gives a Reply: its kind, whole messages
 * per ECU, any adapter message and a count of bad lines. read_response then cuts one such message
 * into PIDs and JSON lines. The last test covers parse_protocol_number, which reads the adapter's
 * answer about the bus in use. EcuNames is passed by the caller, so cases that must not affect
 * each other each get a new one.
 */
#include "elm327/reply.hpp"

#include <gtest/gtest.h>

#include "elm327/service_replies.hpp"

namespace zelk::elm327 {
namespace {

using Kind = Reply::Kind;

BusProtocol can11() { return *bus_protocol(6); }

TEST(Reply, EveryWayAnAdapterAnswersIsRead) {
  struct Case {
    const char* name;
    const char* text;
    Kind kind;
    std::size_t messages;
    const char* said;
  };
  // Several cases fix which sign wins when a reply mixes them. One good message makes the reply
  // Data even beside a DATA ERROR line, whose text is still kept. NO DATA outweighs an echoed
  // request, which alone is Unreadable. 7E0 is an address that ECUs listen on, not one they answer
  // from, so its line is ignored and the result is NoData.
  const Case cases[] = {
      {"one ECU", "7E804410C1AF80000\r\r", Kind::Data, 1, ""},
      {"two ECUs", "7E803410D00000000\r7E903410D00000000\r", Kind::Data, 2, ""},
      {"spaces on", "7E8 04 41 0C 1A F8 00 00\r", Kind::Data, 1, ""},
      {"after the search", "SEARCHING...\r7E804410C1AF80000\r", Kind::Data, 1, ""},
      {"no data", "NO DATA\r\r", Kind::NoData, 0, ""},
      {"empty", "\r\r", Kind::NoData, 0, ""},
      {"can error", "CAN ERROR\r\r", Kind::BusError, 0, "CAN ERROR"},
      {"bus busy", "BUS BUSY\r", Kind::BusError, 0, "BUS BUSY"},
      {"buffer full", "BUFFER FULL\r", Kind::BusError, 0, "BUFFER FULL"},
      {"bad checksum, other ECU fine", "7E803410D00000000\r7E9 03 41 0D <DATA ERROR\r", Kind::Data,
       1, "DATA ERROR"},
      {"stopped", "STOPPED\r", Kind::Stopped, 0, "STOPPED"},
      {"refused", "?\r", Kind::Refused, 0, ""},
      {"unable to connect", "SEARCHING...\rUNABLE TO CONNECT\r", Kind::NoVehicle, 0,
       "UNABLE TO CONNECT"},
      {"bus init", "BUS INIT: ...ERROR\r", Kind::NoVehicle, 0, "BUS INIT: ...ERROR"},
      {"reset mid-request", "\r\rELM327 v1.5\r", Kind::Reset, 0, "ELM327 v1.5"},
      {"noise", "\xF0\x80zz\r", Kind::Unreadable, 0, ""},
      {"the request echoed", "010D\r", Kind::Unreadable, 0, ""},
      {"echoed, then no data", "010D\rNO DATA\r", Kind::NoData, 0, ""},
      {"not an OBD ECU", "7E003410D00000000\r", Kind::NoData, 0, ""},
      {"a false single-frame length", "7E80F410D00000000\r", Kind::Unreadable, 0, ""},
  };
  for (const Case& c : cases) {
    EcuNames names;
    const Reply reply = parse_reply(c.text, can11(), names);
    EXPECT_EQ(reply.kind, c.kind) << c.name;
    EXPECT_EQ(reply.messages.size(), c.messages) << c.name;
    EXPECT_EQ(reply.text, c.said) << c.name;
  }
}

// Some adapters show a single frame padded to eight bytes, others only as far as its protocol
// byte declares: both read as the same message.
TEST(Reply, PaddedAndTrimmedSingleFramesReadAlike) {
  // All of them declare 04 bytes, so reading stops after 5F whether or not zeros follow. The last
  // form puts another ECU's trimmed refusal first, which is why the test looks at the last
  // message.
  const char* forms[] = {"7E8 04 41 0C 14 5F 00 00 00\r", "7E8 04 41 0C 14 5F\r", "7E804410C145F\r",
                         "7E8 03 7F 01 12\r7E9 04 41 0C 14 5F\r"};
  for (const char* form : forms) {
    EcuNames names;
    const Reply reply = parse_reply(form, can11(), names);
    ASSERT_EQ(reply.kind, Kind::Data) << form;
    const EcuMessage& last = reply.messages.back();
    EXPECT_EQ(last.bytes, (std::vector<std::uint8_t>{0x41, 0x0C, 0x14, 0x5F})) << form;
    EXPECT_EQ(reply.bad_lines, 0) << form;
  }
}

TEST(Reply, IsoTpFramesArePutTogetherPerEcu) {
  EcuNames names;
  // 10 14 announces 0x14 = 20 bytes, and the frames bring 6 + 7 + 7. Skipping 49 02 and the item
  // count 01 leaves the 17 characters of the VIN.
  const Reply vin = parse_reply("7E81014490201575A45\r7E821314C4D4B353552\r7E82241313233343536\r",
                                can11(), names);
  ASSERT_EQ(vin.kind, Kind::Data);
  ASSERT_EQ(vin.messages.size(), 1U);
  EXPECT_EQ(vin.messages[0].bytes.size(), 0x14U);
  EXPECT_EQ(std::string(vin.messages[0].bytes.begin() + 3, vin.messages[0].bytes.end()),
            "WZE1LMK55RA123456");

  // Frame 22 arrives where 21 is due. The half-built message is given up as one bad line, not
  // passed on short.
  const Reply cut = parse_reply("7E81014490201575A45\r7E822314C4D4B353552\r", can11(), names);
  EXPECT_EQ(cut.kind, Kind::Unreadable) << "a frame out of order loses the response";
  EXPECT_EQ(cut.bad_lines, 1);
}

TEST(Reply, OtherBusesAreNamedAsTheEcusThePageKnows) {
  EcuNames names;
  // The sender is the last byte of the 29-bit id. 0x18 comes first and still becomes 7E9, while
  // 0x10 becomes 7E8, so these two do not depend on the order of arrival. 0x28 gets 7EA.
  const Reply can29 = parse_reply("18DAF11804410D0000\r18DAF11004410D0000\r18DAF12804410D0000\r",
                                  *bus_protocol(7), names);
  ASSERT_EQ(can29.messages.size(), 3U);
  EXPECT_EQ(can29.messages[0].ecu, 0x7E9) << "the gearbox";
  EXPECT_EQ(can29.messages[1].ecu, 0x7E8) << "the engine";
  EXPECT_EQ(can29.messages[2].ecu, 0x7EA);

  EcuNames kline;
  // The three header bytes and the closing checksum byte are cut off, leaving the same bytes that
  // CAN would give.
  const Reply iso = parse_reply("486B10410D00F9\r", *bus_protocol(3), kline);
  ASSERT_EQ(iso.messages.size(), 1U);
  EXPECT_EQ(iso.messages[0].ecu, 0x7E8);
  EXPECT_EQ(iso.messages[0].bytes, (std::vector<std::uint8_t>{0x41, 0x0D, 0x00}));
}

TEST(Reply, KLineAndJ1850MessagesArePutTogetherPerEcu) {
  struct Case {
    const char* name;
    int protocol;
    const char* text;
    std::vector<EcuMessage> whole;
    int bad_lines;
  };
  // Messages are rebuilt in CAN's layout so that later code needs only one form. Stored codes have
  // no count on these buses, so one is put in after 43: two messages of three pairs give 6, with
  // empty 0000 pairs included. The VIN's five numbered messages carry four bytes each; the numbers
  // go, a single 01 stands in front, and the three leading zeros stay. Vehicle information's
  // support page loses its number and gets no count.
  const Case cases[] = {
      {"stored codes, three a message, no count",
       3,
       "486B1043030104200171A0\r486B104303000000000009\r486B18430000000000000E\r",
       {{0x7E8, {0x43, 6, 0x03, 0x01, 0x04, 0x20, 0x01, 0x71, 0x03, 0x00, 0, 0, 0, 0}},
        {0x7E9, {0x43, 3, 0, 0, 0, 0, 0, 0}}},
       0},
      {"pending codes on J1850 PWM",
       1,
       "416B1047010400000000CC\r",
       {{0x7E8, {0x47, 3, 0x01, 0x04, 0, 0, 0, 0}}},
       0},
      {"the VIN in numbered messages",
       3,
       "486B104902010000005766\r486B104902025A45314C2C\r486B104902034D4B353513\r"
       "486B104902045241313208\r486B1049020533343536E5\r",
       {{0x7E8, {0x49, 0x02, 0x01, 0,    0,    0,    0x57, 0x5A, 0x45, 0x31, 0x4C, 0x4D,
                 0x4B, 0x35, 0x35, 0x52, 0x41, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36}}},
       0},
      {"a message missing", 3, "486B104902010000005766\r486B104902034D4B353513\r", {}, 1},
      {"a code cut in half", 4, "84F11043010400CC\r", {}, 1},
      {"current data stays as it is",
       5,
       "83F110410D00D2\r83F118410D00DA\r",
       {{0x7E8, {0x41, 0x0D, 0x00}}, {0x7E9, {0x41, 0x0D, 0x00}}},
       0},
      {"a supported page of vehicle information",
       2,
       "486B104900014000000000\r",
       {{0x7E8, {0x49, 0x00, 0x40, 0, 0, 0}}},
       0},
  };
  for (const Case& c : cases) {
    EcuNames names;
    const Reply reply = parse_reply(c.text, *bus_protocol(c.protocol), names);
    // Stops this test on a mismatch, since the loop below indexes both lists by the expected size.
    ASSERT_EQ(reply.messages.size(), c.whole.size()) << c.name;
    for (std::size_t i = 0; i < c.whole.size(); ++i) {
      EXPECT_EQ(reply.messages[i].ecu, c.whole[i].ecu) << c.name;
      EXPECT_EQ(reply.messages[i].bytes, c.whole[i].bytes) << c.name;
    }
    // A gap in the numbering (01, then 03) or an odd number of code bytes (01 04 00) loses the
    // ECU's whole response, and that counts as one bad line.
    EXPECT_EQ(reply.bad_lines, c.bad_lines) << c.name;
  }
  EcuNames names;
  // BUS INIT alone does not decide the kind: ending in OK it is progress and the data after it
  // counts, while ending in ERROR it means no vehicle.
  EXPECT_EQ(
      parse_reply("SEARCHING...\rBUS INIT: ...OK\r486B10410D00FD\r", *bus_protocol(3), names).kind,
      Kind::Data)
      << "a K-line waking is no failure";
}

TEST(ServiceReplies, SeveralPidsInOneResponseAreCutApartByTheirLengths) {
  // The response has no separators, so each PID's known length finds the next one: 0C takes 1A F8,
  // 0D takes 32 and 05 takes 7B. A wrong length would make a data byte read as a PID.
  const ServiceOutcome outcome =
      read_response(EcuMessage{0x7E8, {0x41, 0x0C, 0x1A, 0xF8, 0x0D, 0x32, 0x05, 0x7B}}, 100);
  EXPECT_EQ(outcome.answered, (std::vector<std::uint8_t>{0x0C, 0x0D, 0x05}));
  EXPECT_EQ(outcome.lines.size(), 6U) << "an obd and a value line for each";
  // Lines come in pairs, so index 1 is the value line of the first PID: 0x1AF8 is 6904, and a
  // quarter of that is 1726 rpm.
  EXPECT_NE(outcome.lines[1].find(R"("value":1726)"), std::string::npos) << outcome.lines[1];

  const ServiceOutcome page =
      read_response(EcuMessage{0x7E8, {0x41, 0x00, 0x00, 0x18, 0x00, 0x01}}, 0);
  ASSERT_EQ(page.pages.size(), 1U);
  // The four bytes are joined with the first one highest. The bits set are PIDs 0C, 0D and 20, the
  // last of which announces the next support page.
  EXPECT_EQ(page.pages[0].second, 0x00180001U);

  const ServiceOutcome refused = read_response(EcuMessage{0x7E9, {0x7F, 0x01, 0x12}}, 0);
  ASSERT_EQ(refused.lines.size(), 1U);
  EXPECT_NE(refused.lines[0].find(R"("type":"negative")"), std::string::npos);
}

}  // namespace
}  // namespace zelk::elm327

namespace zelk::elm327 {
namespace {

TEST(Protocols, AtdpnAnswersNameTheBusAndWhetherItIsRead) {
  struct Case {
    const char* answer;
    const char* name;
    bool readable;
  };
  // A leading A marks a protocol found automatically, so A6 is protocol 6 and AA is protocol A. A
  // bus that cannot be read still gets its name, so the caller must check `readable` as well as
  // the presence of a result.
  for (const Case& c :
       {Case{"A6", "ISO 15765-4 CAN 11/500", true}, Case{"9", "ISO 15765-4 CAN 29/250", true},
        Case{"A3", "ISO 9141-2", true}, Case{"AA", "SAE J1939 CAN 29/250", false}}) {
    const auto protocol = parse_protocol_number(c.answer);
    ASSERT_TRUE(protocol) << c.answer;
    EXPECT_EQ(protocol->name, c.name);
    EXPECT_EQ(protocol->readable, c.readable) << c.answer;
  }
  // 0 names no particular bus, a lone A is not taken as a number, and A66 has a digit too many.
  for (const char* noise : {"0", "", "A", "?", "A66"})
    EXPECT_FALSE(parse_protocol_number(noise)) << noise;
}

}  // namespace
}  // namespace zelk::elm327
