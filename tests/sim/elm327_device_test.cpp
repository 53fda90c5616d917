/*
 * Plays command sequences to the simulated ELM327 adapter and compares the text it sends back,
 * down to carriage returns and the prompt. Most tests go through a helper that hands over one
 * command, moves a fake clock to the answer and joins the output pieces. Echo, header, spacing and
 * bus-search state live in the device between commands, so the order of steps inside a table is
 * part of the test. Option strings choose the car's bus and the clone's faults, and a fresh
 * adapter is built wherever state must not carry over.
 */
#include "sim/elm327_device.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::sim {
namespace {

// Drives the adapter on a fake clock: each command's whole answer, up to its prompt.
class Adapter {
 public:
  explicit Adapter(std::string_view options = "") : device_(parse_sim_options(options).value()) {
    device_.link_opened(0);
  }
  // The command arrives at the old time and the output is taken after the clock has moved, so one
  // call covers one complete exchange. The rate is reported before the command because the adapter
  // may ignore text sent at the wrong one.
  std::string say(std::string_view command, int rate = 38400) {
    device_.note_line_rate(rate);
    device_.receive(command, now_);
    // A slow bus's search takes seconds: the clock goes on to the answer when one is due.
    const std::int64_t due = device_.next_due_ms();
    // Moves at least one second. From 0, an answer due at 200 gives 1000 and one due at 4000 gives
    // 4000; one due at 60000 is over ten seconds away, so the clock moves only to 1000.
    now_ = due <= now_ + 10000 ? std::max(now_ + 1000, due) : now_ + 1000;
    device_.advance(now_);
    std::string out;
    for (const std::string& piece : device_.take_output()) out += piece;
    return out;
  }
  Elm327Device& device() { return device_; }

 private:
  Elm327Device device_;
  std::int64_t now_ = 0;
};

TEST(Elm327Device, AnswersTheSetUpAndRequestsAsTheChipPrintsThem) {
  Adapter adapter;
  struct Step {
    std::string_view command;
    std::string_view answer;
  };
  // The steps build on each other. ATE0 is still echoed because echo ends after it, ATDPN goes
  // from 0 to A6 once 0100 has found the bus, and the last answers lose spaces and headers through
  // ATS0 and ATH0.
  const Step steps[] = {
      {"ATZ", "ATZ\r\rELM327 v1.5\r\r>"},
      {"ATE0", "ATE0\rOK\r\r>"},
      {"ATH1", "OK\r\r>"},
      {"ATDPN", "0\r\r>"},
      {"0100", "SEARCHING...\r7E8 06 41 00 BF BF B8 13\r7E9 06 41 00 00 08 00 01\r\r>"},
      {"ATDPN", "A6\r\r>"},
      {"0112", "NO DATA\r\r>"},
      {"0902",
       "7E8 10 14 49 02 01 57 5A 45\r7E8 21 31 4C 4D 4B 35 35 52\r7E8 22 41 31 32 33 34 35 "
       "36\r\r>"},
      {"ATS0", "OK\r\r>"},
      {"ATH0", "OK\r\r>"},
      {"0900", "490054400000\r\r>"},
      {"01ZZ", "?\r\r>"},
      {"ATXYZ", "?\r\r>"},
  };
  for (const Step& step : steps) EXPECT_EQ(adapter.say(step.command), step.answer) << step.command;
}

TEST(Elm327Device, ClonesMisbehaveAsAsked) {
  Adapter single("elm327,elm-no-multi");
  // Echo has to be off: an echoed 010C0D would itself contain the 0D that must not appear.
  single.say("ATE0");
  const std::string answer = single.say("010C0D");
  EXPECT_NE(answer.find("\r41 0C "), std::string::npos) << answer;
  EXPECT_EQ(answer.find("0D"), std::string::npos) << "only the first PID is answered";

  Adapter flaky("elm327,elm-bus-init=1");
  flaky.say("ATE0");
  // The option's count of one covers this first search only; the same request then succeeds.
  EXPECT_EQ(flaky.say("0100"), "SEARCHING...\rBUS INIT: ...ERROR\r\r>");
  EXPECT_NE(flaky.say("0100").find("41 00"), std::string::npos);

  Adapter fixed("elm327,elm-baud=9600");
  // At the wrong rate there is no answer, not even an echo, and the next answer shows no trace of
  // the lost command.
  EXPECT_EQ(fixed.say("ATI", 38400), "");
  EXPECT_EQ(fixed.say("ATI", 9600), "ATI\rELM327 v1.5\r\r>");

  Adapter dropping("elm327,elm-drop-on-atz");
  EXPECT_FALSE(dropping.device().take_unplug_request());
  dropping.say("ATZ");
  EXPECT_TRUE(dropping.device().take_unplug_request());
}

TEST(Elm327Device, CarsTakeSeveralPidsARequestTheirOwnWay) {
  struct Case {
    std::string_view options;
    std::string_view command;
    std::string_view answer;
  };
  // The byte after the identifier counts the bytes that follow: 06 covers 41, 0C, two speed bytes,
  // 0D and one value. A refusal is 7F, the service 01 and the code 12.
  const Case cases[] = {
      {"elm-multi-negative", "010C0D", "7E8 03 7F 01 12\r7E9 03 7F 01 12\r\r>"},
      {"elm-multi-negative", "010D", "7E8 03 41 0D 00\r7E9 03 41 0D 00\r\r>"},
      {"elm-multi-negative", "01A4A6", "7E9 03 7F 01 12\r\r>"},
      {"elm-multi-negative=7E9", "010C0D", "7E8 06 41 0C xx xx 0D 00\r7E9 03 7F 01 12\r\r>"},
      {"elm-third-ecu", "010D", "7E8 03 41 0D 00\r7E9 03 41 0D 00\r7EA 03 41 0D 00\r\r>"},
      {"elm-third-ecu,elm-multi-negative=7E9", "010C0D",
       "7E8 06 41 0C xx xx 0D 00\r7E9 03 7F 01 12\r7EA 03 41 0D 00\r\r>"},
      {"elm-multi-nodata", "010C0D", "NO DATA\r\r>"},
      {"elm-multi-nodata", "010D", "7E8 03 41 0D 00\r7E9 03 41 0D 00\r\r>"},
      // The count digit: the chip stops at the first answer.
      {"", "010D1", "7E8 03 41 0D 00\r\r>"},
      {"", "010C0D2", "7E8 06 41 0C xx xx 0D 00\r7E9 03 41 0D 00\r\r>"},
  };
  for (const Case& c : cases) {
    Adapter adapter("elm327," + std::string(c.options));
    // The 0100 uses up the bus search, so SEARCHING... does not appear in the answer that is
    // compared.
    for (const char* command : {"ATE0", "ATH1", "0100"}) adapter.say(command);
    std::string answer = adapter.say(c.command);
    // The idling engine's speed wanders: its two bytes are not compared.
    if (const std::size_t rpm = answer.find("41 0C "); rpm != std::string::npos)
      answer.replace(rpm + 6, 5, "xx xx");
    // The masking above skips the six characters of "41 0C " and covers the next five, so 41 0C 0B
    // B8 becomes 41 0C xx xx.
    EXPECT_EQ(answer, c.answer) << c.options << " " << c.command;
  }
}

TEST(Elm327Device, KLineAndJ1850CarsAnswerInTheirOwnForms) {
  struct Step {
    std::string_view command;
    std::string_view answer;
  };
  struct Case {
    std::string_view options;
    std::vector<Step> steps;
  };
  // In the K-line forms the last byte is the sum of the others modulo 256: 83+F1+10+41+0D+00 is
  // 1D2 in hex, so D2. J1850 ends in a CRC instead; the same sum over its first answer would give
  // 0A, not 86. The sender is the third byte, 10 for the engine and 18 for the second ECU.
  const Case cases[] = {
      {"elm327,elm-kline,stored=P0301+P0420+P0171+P0300,pending=7E9:P0700",
       {{"0100",
         "SEARCHING...\rBUS INIT: ...OK\r48 6B 10 41 00 BF BF B8 13 4D\r"
         "48 6B 18 41 00 00 08 00 01 15\r\r>"},
        // Three codes a message, no count; an ECU without codes still answers.
        {"03",
         "48 6B 10 43 03 01 04 20 01 71 A0\r48 6B 10 43 03 00 00 00 00 00 09\r"
         "48 6B 18 43 00 00 00 00 00 00 0E\r\r>"},
        {"07", "48 6B 10 47 00 00 00 00 00 00 0A\r48 6B 18 47 07 00 00 00 00 00 19\r\r>"},
        // The VIN in five numbered messages, the first padded in front.
        {"0902",
         "48 6B 10 49 02 01 00 00 00 57 66\r48 6B 10 49 02 02 5A 45 31 4C 2C\r"
         "48 6B 10 49 02 03 4D 4B 35 35 13\r48 6B 10 49 02 04 52 41 31 32 08\r"
         "48 6B 10 49 02 05 33 34 35 36 E5\r\r>"},
        {"ATDPN", "A3\r\r>"}}},
      {"elm327,elm-kline=5",
       {{"010D", "SEARCHING...\rBUS INIT: OK\r83 F1 10 41 0D 00 D2\r83 F1 18 41 0D 00 DA\r\r>"}}},
      {"elm327,elm-j1850=1",
       {{"010D", "SEARCHING...\r41 6B 10 41 0D 00 86\r41 6B 18 41 0D 00 1A\r\r>"}}},
  };
  for (const Case& c : cases) {
    Adapter adapter(c.options);
    adapter.say("ATE0");
    adapter.say("ATH1");
    for (const Step& step : c.steps)
      EXPECT_EQ(adapter.say(step.command), step.answer) << c.options << ": " << step.command;
  }
}

TEST(Elm327Device, ClonesKeepTheirHabits) {
  struct Step {
    std::string_view command;
    std::string_view answer;  // what the answer starts with
  };
  struct Case {
    std::string_view options;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"elm-sticky-echo", {{"ATE0", "ATE0\rOK\r\r>"}, {"ATI", "ATI\rELM327 v1.5\r\r>"}}},
      {"elm-sticky-spaces",
       {{"ATE0", "ATE0\rOK"},
        {"ATS0", "OK"},
        {"ATH1", "OK"},
        {"010D", "SEARCHING...\r7E8 03 41 0D"}}},
      {"elm-lacks=ATAT+ATST",
       {{"ATE0", "ATE0\rOK"}, {"ATAT1", "?\r\r>"}, {"ATST19", "?\r\r>"}, {"ATS0", "OK"}}},
      {"elm-glitches",
       {{"ATE0", "ATE0\rOK"},
        {"010D", "SEARCHING"},
        {"010D", "41"},
        {"010D", "41"},
        {"010D", "41"},
        {"010D", "CAN ERROR\r\r>"}}},
  };
  for (const Case& c : cases) {
    Adapter adapter("elm327," + std::string(c.options));
    for (const Step& step : c.steps) {
      const std::string answer = adapter.say(step.command);
      // Cutting the answer to the expected length compares only its start; an answer that is too
      // short still fails.
      EXPECT_EQ(answer.substr(0, step.answer.size()), step.answer)
          << c.options << " " << step.command;
    }
  }
  Adapter glitchy("elm327,elm-glitches");
  std::vector<std::string> failures;
  for (int i = 1; i <= 15; ++i) {
    const std::string answer = glitchy.say("0105");
    // Requests 5, 10 and 15 fail, each in a different way. Echo was never turned off here, so the
    // failures begin with 0105. In the table above, ATE0 does not count towards the five.
    if (i % 5 == 0) failures.push_back(answer);
  }
  ASSERT_EQ(failures.size(), 3U);
  EXPECT_EQ(failures[0], "0105\rCAN ERROR\r\r>");
  EXPECT_EQ(failures[1], "0105\rBUFFER FULL\r\r>");
  EXPECT_NE(failures[2].find("<DATA ERROR"), std::string::npos) << failures[2];
}

TEST(Elm327Device, TheHeaderAddressesOneEcuAndItsOwnIdentifiersAnswer) {
  Adapter adapter;
  for (const std::string_view setup : {"ATE0", "ATH1", "0100"}) adapter.say(setup);
  struct Step {
    std::string_view command;
    std::string_view answer;  // the answer's start: a reading's bytes move with the drive
  };
  // A request header selects the ECU whose answers carry an identifier 8 higher: 7E1 is answered
  // by 7E9 and 7E0 by 7E8. 7DF addresses all of them, so 221154 is answered by 7E9 again. 7F 22 31
  // refuses an identifier the addressed ECU does not have.
  const Step steps[] = {
      {"ATSH7E1", "OK\r\r>"},
      {"221154", "7E9 04 62 11 54 "},
      {"220001", "7E9 03 7F 22 31\r\r>"},
      {"010D", "7E9 03 41 0D "},
      {"010C", "NO DATA\r\r>"},
      {"ATSH7E0", "OK\r\r>"},
      {"221154", "7E8 03 7F 22 31\r\r>"},
      {"221131", "7E8 05 62 11 31 "},
      {"ATSH7DF", "OK\r\r>"},
      {"221154", "7E9 04 62 11 54 "},
      {"2211", "7E8 03 7F 22 31\r\r>"},
  };
  for (const Step& step : steps) {
    const std::string answer = adapter.say(step.command);
    EXPECT_EQ(answer.substr(0, step.answer.size()), step.answer) << step.command << ": " << answer;
  }
}

TEST(Elm327Device, ACommandWhileTheCarIsAskedStopsTheRequest) {
  // The device is driven directly because the helper would let the first request finish before
  // sending the second.
  Elm327Device device(parse_sim_options("elm327,elm-reply=1").value());
  device.link_opened(0);
  device.receive("ATE0", 0);
  device.advance(10);
  // Discards the answer to ATE0 so that the final comparison sees the interrupted request alone.
  device.take_output();
  device.receive("010C", 10);
  // Arrives 10 ms after 010C, before any answer was taken. It stops that request and is not
  // carried out itself, so STOPPED is the whole output.
  device.receive("010D", 20);
  device.advance(5000);
  std::string out;
  for (const std::string& piece : device.take_output()) out += piece;
  EXPECT_EQ(out, "STOPPED\r\r>");
}

}  // namespace
}  // namespace zelk::sim
