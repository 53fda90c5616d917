/*
 * Plays whole DIAG requests through a DiagnosticSession with no port or clock, against a car that
 * is a table from request text to raw adapter answer. play() starts the session, then alternates
 * next_request with either take_reply or take_timeout until the session has nothing more to ask,
 * and returns the JSON lines it wrote. The tests compare both sides: the texts asked, in order,
 * and the lines reported. Later questions depend on earlier answers, so a change to the table can
 * change the list of requests too.
 */
#include "elm327/diagnostic_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "elm327/protocols.hpp"

namespace zelk::elm327 {
namespace {

using Answers = std::map<std::string, std::string>;

// Plays one diagnostic request against a car that answers each text as given (headers on,
// spaces off, frames padded as CAN sends them); a text it does not know times out.
std::vector<std::string> play(std::string_view command, const Answers& car,
                              std::vector<std::string>* asked = nullptr, bool can = true) {
  // `can` tells the session only which bus it is on; the answers below are parsed as 11-bit CAN
  // whatever its value.
  DiagnosticSession session(can);
  EcuNames names;
  const BusProtocol can11 = *bus_protocol(6);
  EXPECT_TRUE(session.start(command, 7));
  EXPECT_FALSE(session.start(command, 7)) << "one request at a time";
  // The session asks one thing at a time, so each text gets its reply or timeout before the next
  // is pulled. An empty result ends the request.
  while (auto text = session.next_request()) {
    if (asked) asked->push_back(*text);
    const auto answer = car.find(*text);
    if (answer == car.end()) {
      session.take_timeout(7);
    } else {
      session.take_reply(parse_reply(answer->second, can11, names), 7);
    }
  }
  EXPECT_FALSE(session.active());
  return session.take_output();
}

// Matches a plain substring, so an expected part must follow the exact field order and spacing of
// the printed JSON.
bool has(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// Each answer is the ECU's id, a length byte, then the message. In the answer to 0101, 7E8 sends
// 06 bytes: 41 01 83 07 65 00, and the final 00 is padding. For 03, the first frame's 10 0C
// announces twelve bytes: 43, the count 05 and five codes of two bytes. A code's top two bits
// choose its letter, so 81 23 is B0123 and C1 00 is U0100.
const Answers kCar = {
    {"0101", "7E80641018307650000\r"},
    {"0141", "NO DATA\r"},
    {"010C", "7E804410C0000000000\r"},
    // The lamp's 42 km and 75 min; 38 warm-ups, 1240 km and 2910 min since the clear.
    {"0121", "7E8044121002A000000\r"},
    {"0130", "7E80341302600000000\r"},
    {"0131", "7E804413104D8000000\r"},
    {"014D", "7E804414D004B000000\r"},
    {"014E", "7E804414E0B5E000000\r"},
    // Five codes over two frames from the engine; the gearbox's one code, then padding.
    {"03", "7E8100C430503010302\r7E82104200171812300\r7E9044301C100000000\r"},
    {"07", "7E80447010171000000\r7E90247000000000000\r"},
    {"0A", "7E8037F0A1100000000\r"},
    // Monitors 01 and 21 over two pages (the gearbox's 01 too); each monitor's one test.
    {"0600", "7E80646008000000100\r7E90646008000000000\r"},
    {"0620", "7E80646208000000000\r"},
    {"0601", "7E8100A4601010B01C2\r7E821019001F4000000\r"},
    {"0621", "7E8100A4621802000C8\r7E82100000096000000\r"},
    {"020200", "7E80542020003010000\r7E90542020000000000\r"},
    // The frame holds its code (PID 02), manifold pressure, engine speed and vehicle speed.
    {"020000", "7E80742000040380000\r"},
    {"020B00", "7E804420B0021000000\r"},
    {"020C00", "7E805420C000C800000\r"},
    {"020D00", "7E804420D0000000000\r"},
    {"0902", "7E81014490201575A45\r7E821314C4D4B353552\r7E82241313233343536\r"},
    {"0904", "NO DATA\r"},
    {"0906", "7E807490601A1B2C3D4\r"},
    {"090A", "NO DATA\r"},
};

TEST(DiagnosticSession, AReadBringsTheLampCodesPerEcuFreezeFrameAndVin) {
  std::vector<std::string> asked;
  const auto lines = play("DIAG READ", kCar, &asked);
  // Support pages steer the list. 0600 answers 80000001: the top bit is monitor 01, the lowest
  // says that page 20 exists, so 0601 and 0620 follow. 020000 answers 40380000, which is PIDs 02,
  // 0B, 0C and 0D; 02 was already read as the frame's code, leaving three to ask. 0904 and 090A
  // get NO DATA, and that does not stop the read.
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "0101",   "0141",   "010C",   "0121",   "0130", "0131", "014D", "014E",
                       "03",     "07",     "0A",     "0600",   "0601", "0620", "0621", "020200",
                       "020000", "020B00", "020C00", "020D00", "0902", "0904", "0906", "090A"}));
  // The monitor results are scaled by their unit. For monitor 01, 01C2 is 450 in millivolts, so
  // 0.45 V between 0.4 and 0.5 passes. For monitor 0x21 (33), 00C8 is 200 in steps of 1/256, so
  // 0.781 is above the limit of 150/256 = 0.586 and fails.
  for (
      const char* expected : {
          R"("type":"monitors","ts_ms":7,"ecu":2024,"pid":1,"data":"83076500")",
          R"("type":"value","ts_ms":7,"ecu":2024,"pid":12,"key":"rpm")",
          R"("ecu":2024,"pid":33,"key":"distance_mil","name":"Distance with the lamp on","unit":"km","value":42)",
          R"("ecu":2024,"pid":48,"key":"warmups_since_clear","name":"Warm-ups since codes cleared","unit":"warm-ups","value":38)",
          R"("ecu":2024,"pid":49,"key":"distance_since_clear","name":"Distance since codes cleared","unit":"km","value":1240)",
          R"("ecu":2024,"pid":77,"key":"time_mil","name":"Time run with the lamp on","unit":"min","value":75)",
          R"("ecu":2024,"pid":78,"key":"time_since_clear","name":"Time since codes cleared","unit":"min","value":2910)",
          R"("ecu":2024,"service":3,"codes":["P0301","P0302","P0420","P0171","B0123"])",
          R"("ecu":2025,"service":3,"codes":["U0100"])",
          R"("ecu":2024,"service":7,"codes":["P0171"])",
          R"("ecu":2025,"service":7,"codes":[])",
          R"("type":"negative","ts_ms":7,"ecu":2024,"service":10,"code":17)",
          R"("type":"freeze","ts_ms":7,"ecu":2024,"frame":0,"code":"P0301","readings":[{"pid":11,"key":"map")",
          R"("type":"vehicle_info","ts_ms":7,"ecu":2024,"vin":"WZE1LMK55RA123456","calibration_numbers":["A1B2C3D4"])",
          R"("ecu":2024,"mid":1,"tests":[{"tid":1,"unit_id":11,"value":0.45,"min":0.4,"max":0.5,"unit":"V","passed":true}])",
          R"("ecu":2024,"mid":33,"tests":[{"tid":128,"unit_id":32,"value":0.781,"min":0,"max":0.586,"unit":"","passed":false}])",
      }) {
    EXPECT_TRUE(has(lines, expected)) << expected;
  }
  // The gearbox's 0000 is no freeze frame.
  EXPECT_FALSE(has(lines, R"("type":"freeze","ts_ms":7,"ecu":2025)"));
  // NO DATA and a refusal are proper answers, so neither adds to `dropped`.
  EXPECT_EQ(lines.back(), R"({"v":1,"type":"diag_end","ts_ms":7,"request":"read","dropped":0})");
}

TEST(DiagnosticSession, AReplyThatDoesNotParseIsDroppedAndCounted) {
  const Answers car = {
      {"03", "7E8044302030100000\r7E9044301C100000000\r"},  // counts two codes, holds one
      {"07", "7E80447010171000000\r"},
      {"0A", "7E8024A0000000000\r"},
  };
  const auto lines = play("DIAG READ", car);
  // Only the faulty ECU's message is lost: 43 02 promises two codes but the four bytes hold one,
  // while 7E9's answer in the same reply is still reported.
  EXPECT_FALSE(has(lines, R"("ecu":2024,"service":3)"));
  EXPECT_TRUE(has(lines, R"("ecu":2025,"service":3,"codes":["U0100"])"));
  // Most requests of this read time out, as the table lacks them. The count of 1 shows that a
  // timeout is not a dropped reply.
  EXPECT_EQ(lines.back(), R"({"v":1,"type":"diag_end","ts_ms":7,"request":"read","dropped":1})");
}

TEST(DiagnosticSession, ClearsOnlyWithTheEngineStopped) {
  std::vector<std::string> asked;
  // The engine speed 0000 permits the clear. Each ECU then answers for itself: 44 from 7E8 means
  // cleared, while 7F 04 22 from 7E9 is a refusal with code 0x22, or 34.
  Answers stopped = {{"010C", "7E804410C0000000000\r"},
                     {"04", "7E80144000000000000\r7E9037F042200000000\r"}};
  auto lines = play("DIAG CLEAR", stopped, &asked);
  EXPECT_EQ(asked, (std::vector<std::string>{"010C", "04"}));
  EXPECT_TRUE(has(lines, R"("type":"cleared","ts_ms":7,"ecu":2024)"));
  EXPECT_TRUE(has(lines, R"("type":"negative","ts_ms":7,"ecu":2025,"service":4,"code":34)"));

  asked.clear();
  // 0C80 is 3200 quarter turns, or 800 rpm. This car would accept 04, so nothing but the session's
  // own check holds the clear back.
  const Answers running = {{"010C", "7E804410C0C80000000\r"}, {"04", "7E80144000000000000\r"}};
  lines = play("DIAG CLEAR", running, &asked);
  EXPECT_EQ(asked, (std::vector<std::string>{"010C"})) << "no Mode 04 while the engine runs";
  EXPECT_FALSE(has(lines, R"("type":"cleared")"));
  // The speed that blocked the clear is still reported, and diag_end still closes the request, so
  // whoever waits for the end is not left hanging.
  EXPECT_TRUE(has(lines, R"("key":"rpm")"));
  EXPECT_EQ(lines.back(), R"({"v":1,"type":"diag_end","ts_ms":7,"request":"clear","dropped":0})");
}

TEST(DiagnosticSession, MonitorTestsAreAskedOnlyOverCan) {
  std::vector<std::string> asked;
  play("DIAG READ", kCar, &asked, false);
  // The other requests are still made; only texts of service 06 must be absent.
  EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [](auto& t) { return t.starts_with("06"); }),
            0);
}

TEST(DiagnosticSession, OtherCommandsAreNotItsOwn) {
  DiagnosticSession session;
  for (const char* command : {"DIAG", "DIAG ERASE", "DIAG CODES", "START", ""}) {
    EXPECT_FALSE(session.start(command, 0)) << command;
  }
  // A refused start leaves the session idle, with nothing queued to send.
  EXPECT_FALSE(session.next_request());
}

}  // namespace
}  // namespace zelk::elm327
