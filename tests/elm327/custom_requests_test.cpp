/*
 * Drives an AdapterFirmware by hand, passing the time in as milliseconds, to pin down how the
 * requests set by CUSTOM commands share the adapter with ordinary polling. The tests give
 * commands, pull request texts with next_request, hand back a reply or a timeout where one is
 * needed, and read the JSON lines from take_output. Order matters: the battery reading ATRV is the
 * first request and is pulled before the others, and output that is not drained turns up in later
 * checks.
 */
#include "elm327/custom_requests.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "elm327/adapter_firmware.hpp"

namespace zelk::elm327 {
namespace {

using Json = nlohmann::json;

Reply data(std::vector<EcuMessage> messages) {
  Reply reply;
  reply.kind = Reply::Kind::Data;
  reply.messages = std::move(messages);
  return reply;
}

// Empties the firmware's output as it reads, so a later call shows only newer lines. A line that
// is not JSON throws and fails the test.
std::vector<Json> messages(AdapterFirmware& firmware) {
  std::vector<Json> out;
  for (const std::string& line : firmware.take_output()) out.push_back(Json::parse(line));
  return out;
}

// A firmware polling engine and vehicle speed, past its first battery reading.
AdapterFirmware polling() {
  AdapterFirmware firmware({.device = "ELM327 v1.5",
                            .firmware = "1.5",
                            .device_uuid = "lmq-000000000001",
                            .protocol = "ISO 15765-4 CAN 11/500"},
                           true, 0);
  firmware.next_request(0);  // ATRV
  // 1572864 is 0x180000. With PID 1 in the top bit of 32, the two bits set are PIDs 0x0C and 0x0D,
  // hence the 010C0D that the tests expect.
  for (const char* command : {"CLEAR", "MASK 7E8 0 1572864", "POLL"}) firmware.command(command, 0);
  firmware.take_output();
  return firmware;
}

// Pulls `count` requests at one instant without answering them; "-" marks a pull that had nothing
// due.
std::string texts(AdapterFirmware& firmware, std::int64_t now, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const auto request = firmware.next_request(now);
    out += (request ? request->text : "-") + " ";
  }
  return out;
}

TEST(CustomRequests, AskedAfterTheSpeedsAtTheirRateAddressedToTheirEcuAndBack) {
  AdapterFirmware firmware = polling();
  firmware.command("CUSTOM 7E1 221154 1000", 0);
  // ATSH7E1 addresses the one ECU and ATSH7DF restores the broadcast address. Without the second,
  // the next 010C0D would reach only 7E1.
  EXPECT_EQ(texts(firmware, 0, 5), "010C0D ATSH7E1 221154 ATSH7DF - ");
  EXPECT_EQ(texts(firmware, 100, 2), "010C0D - ") << "not due again before its second";
  EXPECT_EQ(texts(firmware, 1000, 3), "010C0D ATSH7E1 221154 ");
}

TEST(CustomRequests, TheAnswerGoesToThePageAsTheBytesAfterTheIdentifier) {
  AdapterFirmware firmware = polling();
  firmware.command("CUSTOM 7E1 221154 1000", 0);
  firmware.next_request(0);
  firmware.take_output();
  firmware.next_request(0);  // ATSH7E1
  const auto asked = firmware.next_request(0);
  ASSERT_EQ(asked->kind, AdapterRequest::Kind::Custom);
  // 62 11 54 repeats the request (0x22 + 0x40, then the identifier), so only 5A is left as data.
  firmware.take_reply(*asked, data({{0x7E9, {0x62, 0x11, 0x54, 0x5A}}}), 5);
  const auto out = messages(firmware);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0]["type"], "custom_reply");
  EXPECT_EQ(out[0]["ecu"], 0x7E9);
  EXPECT_EQ(out[0]["header"], 0x7E1);
  EXPECT_EQ(out[0]["request"], "221154");
  EXPECT_EQ(out[0]["data"], Json::array({0x5A}));
  EXPECT_FALSE(out[0].contains("test"));
}

TEST(CustomRequests, ARefusalNoAnswerOrTimeoutIsSaidAndTheHeaderStillGoesBack) {
  struct Case {
    const char* request;
    Reply reply;
    const char* field;
    Json value;
  };
  Reply none;
  none.kind = Reply::Kind::NoData;
  // The bytes cut from the front depend on the service: 61 01 is two bytes, where 62 11 54 is
  // three. In the last case 7E8 answers PID 0C, which was not asked, so the data must come from
  // 7E9's A6.
  const Case cases[] = {
      {"220001", data({{0x7E9, {0x7F, 0x22, 0x31}}}), "refused", 0x31},
      {"220001", none, "answered", false},
      {"2101", data({{0x7E9, {0x61, 0x01, 1, 2, 3}}}), "data", Json::array({1, 2, 3})},
      {"01A6", data({{0x7E8, {0x41, 0x0C, 1, 2}}, {0x7E9, {0x41, 0xA6, 0, 0, 1, 2}}}), "data",
       Json::array({0, 0, 1, 2})},
  };
  for (const Case& c : cases) {
    AdapterFirmware firmware({}, true, 0);
    firmware.next_request(0);  // ATRV
    firmware.take_output();    // the hello
    firmware.command(std::string("CUSTOM TEST 7E1 ") + c.request, 0);
    EXPECT_EQ(firmware.next_request(0)->text, "ATSH7E1") << "a test goes while paused";
    const auto asked = firmware.next_request(0);
    firmware.take_reply(*asked, c.reply, 1);
    const auto out = messages(firmware);
    ASSERT_EQ(out.size(), 1U) << c.request;
    EXPECT_EQ(out[0][c.field], c.value) << c.request;
    EXPECT_EQ(out[0]["test"], true);
    EXPECT_EQ(firmware.next_request(1)->text, "ATSH7DF");
  }

  AdapterFirmware firmware({}, true, 0);
  firmware.next_request(0);
  firmware.command("CUSTOM TEST 7E1 221154", 0);
  EXPECT_EQ(texts(firmware, 0, 2), "ATSH7E1 221154 ");
  // The hello was not drained here, so the timeout's message is looked for at the back of the
  // output.
  firmware.note_timeout(2000);
  auto out = messages(firmware);
  EXPECT_EQ(out.back()["answered"], false);
  EXPECT_EQ(texts(firmware, 2000, 2), "ATSH7DF - ");
}

TEST(CustomRequests, ClearStopsThemAndTheirNumberIsBounded) {
  AdapterFirmware firmware = polling();
  // `<=` sends one command more than the bound; only that last one may produce a line.
  for (std::size_t i = 0; i <= CustomRequests::kMostRequests; ++i)
    firmware.command("CUSTOM 7E1 221154 1000", 0);
  const auto out = messages(firmware);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0]["message"], "Too many custom readings: the adapter polls at most 16.");
  firmware.command("CUSTOM CLEAR", 0);
  EXPECT_EQ(texts(firmware, 0, 2), "010C0D - ");
}

}  // namespace
}  // namespace zelk::elm327
