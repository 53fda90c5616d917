/*
 * Drives AdapterFirmware without a port or a clock: a test passes in the time in milliseconds,
 * takes the next request, hands back a made-up reply and reads the JSON lines that result.
 * Commands such as MASK and POLL set the plan, next_request turns it into adapter text, and
 * take_reply affects both the output and the later requests. Output gathers until messages or
 * take_output fetches it, so the place where a test drains it decides which lines its next check
 * sees.
 */
#include "elm327/adapter_firmware.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

namespace zelk::elm327 {
namespace {

using Json = nlohmann::json;

obd::HelloInfo hello() {
  return {.device = "ELM327 v1.5",
          .firmware = "1.5",
          .device_uuid = "lmq-000000000001",
          .protocol = "ISO 15765-4 CAN 11/500"};
}

// Drains the pending output, so a second call returns only what was produced in between. A line
// that is not valid JSON throws and fails the test.
std::vector<Json> messages(AdapterFirmware& firmware) {
  std::vector<Json> out;
  for (const std::string& line : firmware.take_output()) out.push_back(Json::parse(line));
  return out;
}

Reply data(std::vector<EcuMessage> messages) {
  Reply reply;
  reply.kind = Reply::Kind::Data;
  reply.messages = std::move(messages);
  return reply;
}

Reply failed(Reply::Kind kind, std::string text = {}) {
  Reply reply;
  reply.kind = kind;
  reply.text = std::move(text);
  return reply;
}

// A firmware armed with one ECU's PIDs, past its first battery reading.
AdapterFirmware armed(const char* mask_command) {
  // The battery reading is the first request of a new firmware and would otherwise come ahead of
  // the PIDs. CLEAR, MASK and POLL then set the plan directly, without the page scan that START
  // begins, and their own output is dropped.
  AdapterFirmware firmware(hello(), true, 0);
  firmware.next_request(0);  // ATRV
  for (const char* command : {"CLEAR", mask_command, "POLL"}) firmware.command(command, 0);
  firmware.take_output();
  return firmware;
}

TEST(AdapterFirmware, PlansSpeedsFirstAndAtMostSixPidsARequest) {
  // 7E8, page 0: 04 05 06 07 08 09 0B 0C 0D 0E 0F.
  AdapterFirmware firmware = armed("MASK 7E8 0 532545536");
  // In a page 0 mask PID p is bit 32 - p. 532545536 is 0x1FBE0000, which gives the eleven PIDs
  // above; the two speeds and the first four of the others fill the six places.
  EXPECT_EQ(firmware.next_request(0)->text, "010C0D04050607");
  // 0C and 0D went out at 0, so at 10 the places go to 08 09 0B 0E 0F, and the round starts again
  // with 04.
  EXPECT_EQ(firmware.next_request(10)->text, "0108090B0E0F04") << "round robin, speeds not yet due";
  EXPECT_EQ(firmware.next_request(100)->text.substr(0, 6), "010C0D") << "due again after 100 ms";
}

TEST(AdapterFirmware, RepliesBecomeTheInterfacesMessages) {
  AdapterFirmware firmware = armed("MASK 7E8 0 1572864");  // 0C 0D
  const auto request = firmware.next_request(0);
  ASSERT_EQ(request->text, "010C0D");
  // 41 answers service 01. 1A F8 is 6904, and a quarter of that is 1726 rpm; 32 is 50 km/h.
  firmware.take_reply(*request, data({{0x7E8, {0x41, 0x0C, 0x1A, 0xF8, 0x0D, 0x32}}}), 5);
  const auto out = messages(firmware);
  // Two PIDs give four messages, with the values at indexes 1 and 3.
  ASSERT_EQ(out.size(), 4U);
  EXPECT_EQ(out[1]["key"], "rpm");
  EXPECT_EQ(out[1]["value"], 1726);
  EXPECT_EQ(out[3]["value"], 50);
  EXPECT_TRUE(firmware.multi_pid());

  // No data for two PIDs together does not tell which of them is missing. Both are asked alone
  // first, and only a failure there becomes a negative.
  firmware.take_reply(*firmware.next_request(200), failed(Reply::Kind::NoData), 200);
  EXPECT_TRUE(messages(firmware).empty()) << "nothing is said of PIDs not yet asked alone";
  // The closing 1 is the number of answers to wait for: one ECU has the PID, so 010C becomes 010C1
  // and the adapter need not wait for others.
  for (const char* alone : {"010C1", "010D1"}) {
    const auto asked = firmware.next_request(210);
    ASSERT_EQ(asked->text, alone);
    firmware.take_reply(*asked, failed(Reply::Kind::NoData), 210);
  }
  const auto negatives = messages(firmware);
  ASSERT_EQ(negatives.size(), 2U) << "one for each PID nobody answered";
  EXPECT_EQ(negatives[0]["type"], "negative");
  EXPECT_EQ(negatives[0]["code"], 0x12);
}

TEST(AdapterFirmware, AFailingBusIsToldOnceAndACloneFallsBackToOnePid) {
  AdapterFirmware firmware = armed("MASK 7E8 0 1572864");
  // At 200 ms apart the speeds are due again each time, so next_request has a value to dereference
  // on every pass.
  for (int i = 0; i < 5; ++i) {
    firmware.take_reply(*firmware.next_request(i * 200), failed(Reply::Kind::BusError, "CAN ERROR"),
                        i * 200);
  }
  const auto errors = messages(firmware);
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(errors[0]["message"], "The ELM327 adapter reports CAN ERROR on every request.");

  // A working answer after the five failures shows that bus errors alone had not ended requests
  // with several PIDs; 0C and 0D are still asked together here.
  const auto request = firmware.next_request(2000);
  firmware.take_reply(*request, data({{0x7E8, {0x41, 0x0C, 0x1A, 0xF8}}}), 2000);
  EXPECT_FALSE(firmware.multi_pid()) << "asked two, answered one";
  EXPECT_EQ(firmware.next_request(2010)->text, "010D1") << "the PID left out, asked alone";
  EXPECT_EQ(firmware.next_request(2100)->text, "010C1");

  AdapterFirmware refusing = armed("MASK 7E8 0 1572864");
  refusing.take_reply(*refusing.next_request(0), failed(Reply::Kind::Refused), 0);
  EXPECT_FALSE(refusing.multi_pid()) << "a clone that answers ? to several PIDs";
}

TEST(AdapterFirmware, EveryKindOfFailureOnEveryRequestIsToldOnce) {
  struct Case {
    Reply::Kind kind;
    const char* said;
    const char* notice;
  };
  const Case cases[] = {
      {Reply::Kind::BusError, "BUFFER FULL",
       "The ELM327 adapter reports BUFFER FULL on every request."},
      {Reply::Kind::Stopped, "STOPPED", "The ELM327 adapter reports STOPPED on every request."},
      {Reply::Kind::Refused, "", "The ELM327 adapter answers ? to every request."},
  };
  // A new firmware for each case keeps the failures of one kind from counting towards the notice
  // of the next.
  for (const Case& c : cases) {
    AdapterFirmware firmware = armed("MASK 7E8 0 524288");  // 0C alone
    for (int i = 0; i < 5; ++i)
      firmware.take_reply(*firmware.next_request(i * 200), failed(c.kind, c.said), i * 200);
    const auto out = messages(firmware);
    ASSERT_EQ(out.size(), 1U) << c.said;
    EXPECT_EQ(out[0]["message"], c.notice);
  }
}

TEST(AdapterFirmware, AnUnreadableAnswerIsALinkErrorAndNoReading) {
  AdapterFirmware firmware = armed("MASK 7E8 0 1572864");
  Reply noise = failed(Reply::Kind::Unreadable);
  // The link error count grows by the unreadable lines, not by the replies: this one reply adds 2.
  noise.bad_lines = 2;
  firmware.take_reply(*firmware.next_request(0), noise, 0);
  EXPECT_TRUE(messages(firmware).empty()) << "no negative for PIDs nobody refused";
  // Moving the clock to the status interval brings out the periodic status without a further
  // request.
  firmware.advance(firmware::kStatusIntervalMs);
  const auto status = messages(firmware);
  ASSERT_EQ(status.size(), 1U);
  EXPECT_EQ(status[0]["link_errors"], 2);
}

// A recording across the end of the scan once lost the seconds up to the next RECORD.
TEST(AdapterFirmware, ARecordingKeepsPollingPastTheScansEnd) {
  AdapterFirmware firmware(hello(), true, 0);
  firmware.next_request(0);
  firmware.command("START", 0);
  // The last keep-alive before the end, as the recording sends one every five seconds.
  firmware.command("RECORD", firmware::kScanMs - 4000);
  // The scan ends here, but the RECORD of 4000 ms earlier still holds. The expired message and
  // continued polling must therefore appear together.
  firmware.advance(firmware::kScanMs);
  bool expired = false;
  for (const Json& message : messages(firmware))
    expired = expired || message.value("state", "") == "expired";
  EXPECT_TRUE(expired);
  EXPECT_TRUE(firmware.polling());
  // The battery's reading may come first; a PID request follows it.
  auto request = firmware.next_request(firmware::kScanMs + 1);
  if (request && request->kind == AdapterRequest::Kind::Voltage) {
    request = firmware.next_request(firmware::kScanMs + 2);
  }
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, AdapterRequest::Kind::Pids);
}

// 7F marks a refusal, 01 is the service refused and 12 is the reason code, which a negative
// message carries as its code.
Reply negative(int ecu) { return data({{ecu, {0x7F, 0x01, 0x12}}}); }

// Drains the output and keeps only the last status, so a test must check its values and negatives
// before calling this.
Json last_status(AdapterFirmware& firmware, std::int64_t now) {
  firmware.command("RECORD", now);  // sends a status at once
  Json status;
  for (const Json& message : messages(firmware)) {
    if (message["type"] == "status") status = message;
  }
  return status;
}

// Three ways of refusing 010C0D must end alike: both PIDs asked alone straight away, both values
// read and no negative told. The change must also last, so at 100 ms, when the speeds are due
// again, 0C still goes out by itself.
TEST(AdapterFirmware, ACarRefusingSeveralPidsARequestIsAskedOneByOne) {
  struct Case {
    const char* name;
    Reply refusal;
  };
  const Case cases[] = {
      {"NO DATA", failed(Reply::Kind::NoData)},
      {"7F 01 12", negative(0x7E8)},
      {"?", failed(Reply::Kind::Refused)},
  };
  for (const Case& c : cases) {
    AdapterFirmware firmware = armed("MASK 7E8 0 1572864");  // 0C 0D
    const auto together = firmware.next_request(0);
    ASSERT_EQ(together->text, "010C0D") << c.name;
    firmware.take_reply(*together, c.refusal, 0);
    EXPECT_TRUE(messages(firmware).empty()) << c.name << ": no negative for PIDs asked together";
    const auto rpm = firmware.next_request(1);
    ASSERT_EQ(rpm->text, "010C1") << c.name;
    firmware.take_reply(*rpm, data({{0x7E8, {0x41, 0x0C, 0x14, 0x5F}}}), 2);
    const auto speed = firmware.next_request(3);
    ASSERT_EQ(speed->text, "010D1") << c.name;
    firmware.take_reply(*speed, data({{0x7E8, {0x41, 0x0D, 0x32}}}), 4);
    std::vector<std::string> keys;
    for (const Json& message : messages(firmware)) {
      EXPECT_NE(message["type"], "negative") << c.name;
      if (message["type"] == "value") keys.push_back(message["key"]);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"rpm", "speed"})) << c.name;
    EXPECT_FALSE(firmware.multi_pid()) << c.name;
    EXPECT_EQ(firmware.next_request(100)->text, "010C1") << c.name << ": remembered";
    EXPECT_EQ(last_status(firmware, 101).value("one_pid", false), true) << c.name;
  }
  // A firmware that met no refusal leaves one_pid out of its status altogether.
  AdapterFirmware willing = armed("MASK 7E8 0 1572864");
  EXPECT_FALSE(last_status(willing, 0).contains("one_pid"));
}

TEST(AdapterFirmware, AVehicleKnownToAnswerOnePidARequestIsNeverAskedForSeveral) {
  AdapterFirmware firmware(hello(), true, 0);
  firmware.next_request(0);  // ATRV
  // ONE PID is sent before CLEAR and MASK and has to survive both, or the first request would be
  // 010C0D.
  for (const char* command : {"ONE PID", "CLEAR", "MASK 7E8 0 1572864", "POLL"}) {
    firmware.command(command, 0);
  }
  for (const Json& message : messages(firmware)) EXPECT_NE(message["type"], "error") << message;
  const auto rpm = firmware.next_request(1);
  ASSERT_EQ(rpm->text, "010C1") << "no request with several PIDs to be refused first";
  firmware.take_reply(*rpm, data({{0x7E8, {0x41, 0x0C, 0x14, 0x5F}}}), 2);
  EXPECT_EQ(firmware.next_request(3)->text, "010D1");
  EXPECT_FALSE(firmware.multi_pid());
  EXPECT_EQ(last_status(firmware, 4).value("one_pid", false), true);
}

TEST(AdapterFirmware, EachEcuOfOneRequestIsReadOnItsOwn) {
  // 7E8: 05 0C 0D; 7E9: 0D; 7EA: 05.
  AdapterFirmware firmware(hello(), true, 0);
  firmware.next_request(0);
  for (const char* command :
       {"CLEAR", "MASK 7E8 0 135790592", "MASK 7E9 0 524288", "MASK 7EA 0 134217728", "POLL"})
    firmware.command(command, 0);
  firmware.take_output();
  const auto request = firmware.next_request(0);
  // 135790592 is 0x08180000, bits 27, 20 and 19, so PIDs 05, 0C and 0D. The PIDs of all three ECUs
  // are merged into one request, each named once.
  ASSERT_EQ(request->text, "010C0D05");
  firmware.take_reply(*request,
                      data({{0x7E8, {0x41, 0x0C, 0x14, 0x5F, 0x0D, 0x32, 0x05, 0x5A}},
                            {0x7E9, {0x7F, 0x01, 0x12}},
                            {0x7EA, {0x41, 0x05, 0x5B}}}),
                      1);
  // Counts the values by ECU. The entry for 7E9 must be missing, as it refused, and its refusal
  // must not spoil the answers of the other two.
  std::map<int, int> values;
  for (const Json& message : messages(firmware)) {
    EXPECT_NE(message["type"], "negative");
    if (message["type"] == "value") ++values[message["ecu"].get<int>()];
  }
  EXPECT_EQ(values, (std::map<int, int>{{0x7E8, 3}, {0x7EA, 1}}));
  // No closing digit here: 7E8 and 7E9 both have 0D, and an adapter told to stop after one answer
  // could miss the second.
  EXPECT_EQ(firmware.next_request(2)->text, "010D") << "the refusing ECU's PID, asked alone";
  EXPECT_EQ(firmware.next_request(100)->text, "010C05") << "alone from now on: 0D";
  EXPECT_EQ(firmware.next_request(101)->text, "010D");

  AdapterFirmware partial = armed("MASK 7E8 0 135790592");
  const auto asked = partial.next_request(0);
  ASSERT_EQ(asked->text, "010C0D05");
  // Two of three PIDs were answered, so the car does take several at once. Only 0D is asked alone
  // and multi-PID stays on, unlike the case where one of two came back.
  partial.take_reply(*asked, data({{0x7E8, {0x41, 0x0C, 0x14, 0x5F, 0x05, 0x5A}}}), 1);
  EXPECT_EQ(partial.next_request(2)->text, "010D1") << "the PID left unanswered, asked alone";
  EXPECT_TRUE(partial.multi_pid());
}

TEST(AdapterFirmware, OnASlowBusTheSpeedsLeaveRoomForEveryOtherPid) {
  // K-line: one PID a request, each answered in 100 ms, slower than the speeds' 10 Hz.
  AdapterFirmware firmware(hello(), false, 0);
  firmware.next_request(0);
  for (const char* command : {"CLEAR", "MASK 7E8 0 135790592", "POLL"})
    firmware.command(command, 0);
  std::vector<std::string> asked;
  // Each turn takes as long as the speeds' own interval, so 0C or 0D is due at every turn and
  // would crowd out 05 if speeds simply went first.
  for (std::int64_t now = 0; now < 1200; now += 100) {
    const auto request = firmware.next_request(now);
    ASSERT_TRUE(request);
    if (request->kind == AdapterRequest::Kind::Pids) asked.push_back(request->text);
  }
  // Of the twelve turns 05 gets every third, which makes 4, and the speeds share the rest. The
  // texts have no closing digit on this bus.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "0105"), 4) << "one in three requests";
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "010C"), 4);
}

TEST(AdapterFirmware, TheSpeedsGoBetweenThePagesOnceAPageNamesThem) {
  AdapterFirmware firmware(hello(), true, 0);
  firmware.next_request(0);
  firmware.command("START", 0);
  const auto first = firmware.next_request(0);
  ASSERT_EQ(first->text, "0100");
  // 0C and 0D, and a next page.
  firmware.take_reply(*first, data({{0x7E8, {0x41, 0x00, 0x00, 0x18, 0x00, 0x01}}}), 30);
  // In the bitmap 00 18 00 01 the byte 18 sets bits 20 and 19, PIDs 0C and 0D, and the last bit
  // announces page 20. The speeds go out before that page, so live values need not wait for the
  // whole scan.
  const auto speeds = firmware.next_request(30);
  ASSERT_EQ(speeds->text, "010C0D");
  firmware.take_reply(*speeds, data({{0x7E8, {0x41, 0x0C, 0x14, 0x5F, 0x0D, 0x32}}}), 60);
  EXPECT_EQ(firmware.next_request(60)->text, "0120") << "the pages go on";
}

TEST(AdapterFirmware, StartScansForSixtySecondsAndPauseStops) {
  AdapterFirmware firmware(hello(), true, 0);
  firmware.next_request(0);
  firmware.command("START", 0);
  const auto started = messages(firmware);
  EXPECT_EQ(started[1]["state"], "started");
  EXPECT_EQ(firmware.next_request(0)->text, "0100");
  firmware.advance(firmware::kScanMs);
  bool expired = false;
  for (const Json& message : messages(firmware))
    expired = expired || message.value("state", "") == "expired";
  EXPECT_TRUE(expired);
  EXPECT_FALSE(firmware.polling());
  EXPECT_EQ(firmware.next_request(firmware::kScanMs + 1)->kind, AdapterRequest::Kind::Voltage)
      << "only the battery is read while paused";
  // The battery was asked for a millisecond ago and the plan is stopped, so there is nothing to
  // send.
  EXPECT_EQ(firmware.next_request(firmware::kScanMs + 2), std::nullopt);
}

TEST(AdapterFirmware, ARawRequestGoesOutOnlyWhilePausedAndComesBackAsItCame) {
  AdapterFirmware firmware(hello(), true, 0);
  firmware.next_request(0);  // its own ATRV
  firmware.command("START", 0);
  firmware.take_output();
  // A raw request during live data is turned down at once and not kept for later, so it cannot
  // appear after the PAUSE below.
  firmware.command("RAW 010C", 1);
  auto out = messages(firmware);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0]["message"], "Pause live data before sending requests to the adapter.");
  EXPECT_EQ(firmware.next_request(1)->kind, AdapterRequest::Kind::Pids) << "the plan goes on";

  firmware.command("PAUSE", 2);
  firmware.command("RAW 010C", 2);
  // One raw request can wait at a time: 010C holds the place, and ATRV is refused instead of
  // queued behind it.
  firmware.command("RAW ATRV", 2);
  out = messages(firmware);
  EXPECT_EQ(out.back()["message"], "The adapter is still answering the last request.");
  const auto request = firmware.next_request(3);
  ASSERT_EQ(request->kind, AdapterRequest::Kind::Raw);
  EXPECT_EQ(request->text, "010C");
  EXPECT_FALSE(firmware.next_request(3)) << "nothing else while paused";
  const Reply reply = data({{0x7E8, {0x41, 0x0C, 0x1A, 0xF8}}});
  // The text goes back with each carriage return shown as \x0D, and the parsed reply is translated
  // like a planned one. That makes three messages: the raw answer first, then two for the PID.
  firmware.take_raw_answer("7E804410C1AF8\r\r", &reply, 4);
  out = messages(firmware);
  ASSERT_EQ(out.size(), 3U);
  EXPECT_EQ(out[0]["type"], "adapter_reply");
  EXPECT_EQ(out[0]["request"], "010C");
  EXPECT_EQ(out[0]["reply"], "7E804410C1AF8\\x0D\\x0D");
  EXPECT_EQ(out[2]["key"], "rpm") << "beside the translated lines";

  firmware.command("RAW ATRV", 5);
  ASSERT_EQ(firmware.next_request(5)->text, "ATRV");
  // The timeout has to free the place held by ATRV as well as report it, or later raw requests
  // would be told that the adapter is still answering.
  firmware.note_timeout(6);
  out = messages(firmware);
  EXPECT_EQ(out.back()["message"], "The adapter did not answer ATRV in time.");
  firmware.command("RAW ATRV", 7);
  EXPECT_EQ(firmware.next_request(7)->text, "ATRV") << "a timeout frees the next request";
}

TEST(AdapterFirmware, ARawAnswerIsEscapedAndBounded) {
  // The byte FF is not valid UTF-8, so it must be escaped before it goes into the JSON line.
  const Json escaped = Json::parse(adapter_reply_line(1, "ATI", "ELM327\x1B[2J\xFF\r"));
  EXPECT_EQ(escaped["reply"], "ELM327\\x1B[2J\\xFF\\x0D");
  EXPECT_FALSE(escaped.contains("cut"));
  // One byte over the limit is the smallest answer that gets cut. The letter A needs no escaping,
  // so the length of the shown reply can be compared with the limit directly.
  const Json cut =
      Json::parse(adapter_reply_line(1, "0902", std::string(RawRequests::kLongestAnswer + 1, 'A')));
  EXPECT_EQ(cut["reply"].get<std::string>().size(), RawRequests::kLongestAnswer);
  EXPECT_EQ(cut["cut"], true);
}

}  // namespace
}  // namespace zelk::elm327
