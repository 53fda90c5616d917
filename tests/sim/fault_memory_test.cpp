#include "sim/fault_memory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sim/elm327_device.hpp"

namespace zelk::sim {
namespace {

// The ELM327 personality on a fake clock, headers on and spaces off: each request's frames.
class Car {
 public:
  explicit Car(std::string_view options) : device_(parse_sim_options(options).value()) {
    device_.link_opened(0);
    for (const char* setup : {"ATE0", "ATH1", "ATS0"}) say(setup);
  }
  std::string say(std::string_view command) {
    device_.receive(command, now_);
    now_ += 1000;
    device_.advance(now_);
    std::string out;
    for (const std::string& piece : device_.take_output()) out += piece;
    return out;
  }

 private:
  Elm327Device device_;
  std::int64_t now_ = 0;
};

constexpr std::string_view kFaults =
    "elm327,stored=P0301+P0302+P0420+P0171+B0123+7E9:U0100,pending=P0171,permanent=P0420,mil,"
    "freeze=P0301";

TEST(FaultMemory, EachEcuAnswersItsOwnCodesOverAsManyFramesAsTheyNeed) {
  Car car(std::string(kFaults) + ",engine-off");
  car.say("0100");  // the search for the bus
  struct Step {
    std::string_view request;
    std::string_view answer;
  };
  const Step steps[] = {
      // Five codes: a first frame and a consecutive frame, padded to eight bytes.
      {"03", "7E8100C430503010302\r7E82104200171812300\r7E9044301C100\r\r>"},
      {"07", "7E80447010171\r7E9024700\r\r>"},
      {"0A", "7E8044A010420\r7E9024A00\r\r>"},
      // The lamp and five stored codes, then the monitors as set.
      {"0101", "7E806410185076500\r\r>"},
      // The code that stored the freeze frame; an ECU without one answers 0000.
      {"020200", "7E8054202000301\r7E9054202000000\r\r>"},
  };
  for (const Step& step : steps) EXPECT_EQ(car.say(step.request), step.answer) << step.request;
}

TEST(FaultMemory, ClearingIsRefusedWhileTheEngineRunsAndKeepsThePermanentCodes) {
  Car running(kFaults);
  running.say("0100");
  EXPECT_EQ(running.say("04"), "7E8037F0422\r7E9037F0422\r\r>");
  EXPECT_EQ(running.say("07"), "7E80447010171\r7E9024700\r\r>");

  Car parked(std::string(kFaults) + ",engine-off");
  parked.say("0100");
  EXPECT_EQ(parked.say("010C"), "7E804410C0000\r\r>");
  EXPECT_EQ(parked.say("04"), "7E80144\r7E90144\r\r>");
  EXPECT_EQ(parked.say("03"), "7E8024300\r7E9024300\r\r>");
  EXPECT_EQ(parked.say("07"), "7E8024700\r7E9024700\r\r>");
  EXPECT_EQ(parked.say("0A"), "7E8044A010420\r7E9024A00\r\r>");
  // Lamp off, no stored codes, every monitor the engine runs not complete.
  EXPECT_EQ(parked.say("0101"), "7E806410100776565\r\r>");
  EXPECT_EQ(parked.say("020200"), "7E8054202000000\r7E9054202000000\r\r>");
}

TEST(FaultMemory, CountsSinceTheLastClearAndStartsAgainFromNought) {
  struct Step {
    std::string_view request;
    std::string_view before;
    std::string_view after;
  };
  // The lamp's 42 km and 75 min; 38 warm-ups, 1240 km and 2910 min since the last clear.
  const Step steps[] = {
      {"0121", "7E8044121002A", "7E80441210000"}, {"0130", "7E803413026", "7E803413000"},
      {"0131", "7E804413104D8", "7E80441310000"}, {"014D", "7E804414D004B", "7E804414D0000"},
      {"014E", "7E804414E0B5E", "7E804414E0000"},
  };
  Car car(std::string(kFaults) + ",engine-off");
  car.say("0100");
  for (const Step& step : steps) {
    EXPECT_EQ(car.say(step.request), std::string(step.before) + "\r\r>") << step.request;
  }
  car.say("04");
  for (const Step& step : steps) {
    EXPECT_EQ(car.say(step.request), std::string(step.after) + "\r\r>") << step.request;
  }
}

TEST(FaultMemory, AStickyCodeIsStoredAgainRightAfterAClear) {
  Car car("elm327,stored=P0171,sticky=P0420+7E9:U0100,mil,engine-off");
  car.say("0100");
  EXPECT_EQ(car.say("03"), "7E806430201710420\r7E9044301C100\r\r>");
  EXPECT_EQ(car.say("04"), "7E80144\r7E90144\r\r>");
  EXPECT_EQ(car.say("03"), "7E80443010420\r7E9044301C100\r\r>");
  // The lamp stays on over the one code left.
  EXPECT_EQ(car.say("0101").substr(0, 11), "7E806410181");
}

TEST(FaultMemory, MonitorTestsOverTwoPagesWithTheCatalystFailing) {
  Car car("elm327");
  car.say("0100");
  struct Step {
    std::string_view request;
    std::string_view answer;
  };
  const Step steps[] = {
      {"0600", "7E806460080000001\r\r>"},
      {"0620", "7E806462080000010\r\r>"},
      {"0640", "NO DATA\r\r>"},
      // Monitor, test, unit and scaling, value, minimum, maximum: 00C8 above 0096.
      {"0621", "7E8100A4621802000C8\r7E82100000096000000\r\r>"},
      {"0602", "NO DATA\r\r>"},
  };
  for (const Step& step : steps) EXPECT_EQ(car.say(step.request), step.answer) << step.request;
  const std::string sensor = car.say("0601");
  EXPECT_EQ(sensor.substr(0, 11), "7E8101C4601") << "three tests: a first frame";
}

TEST(FaultMemory, VehicleInformationBeyondTheVin) {
  Car car("elm327");
  car.say("0100");
  EXPECT_EQ(car.say("0906"), "7E807490601A1B2C3D4\r\r>");
  const std::string name = car.say("090A");
  // 49 0A 01 and twenty bytes starting "ECM": a first frame.
  EXPECT_EQ(name.substr(0, 19), "7E81017490A0145434D") << name;
}

TEST(FaultMemory, TheFreezeFrameHoldsTheWarmEngineDecodedLikeCurrentData) {
  Car car("elm327,freeze=P0301");
  car.say("0100");
  const std::string speed = car.say("020C00");
  EXPECT_EQ(speed.substr(0, 11), "7E805420C00") << speed;
  EXPECT_EQ(car.say("020D01"), "NO DATA\r\r>") << "only frame 0 exists";
  Car none("elm327");
  none.say("0100");
  EXPECT_EQ(none.say("020C00"), "NO DATA\r\r>");
}

TEST(FaultOptions, CodeListsAndMonitorBytes) {
  EXPECT_EQ(parse_code_list("P0301+7E9:U0100"),
            (std::vector<SimCode>{{0x7E8, {0x03, 0x01}}, {0x7E9, {0xC1, 0x00}}}));
  for (const char* bad : {"", "P0301+", "7E7:P0301", "7E9P0301", "X0301", "7E9:"}) {
    EXPECT_EQ(parse_code_list(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(parse_monitor_bytes("07E5A0"), 0x07E5A0u);
  EXPECT_EQ(parse_monitor_bytes("07E5A"), std::nullopt);
  EXPECT_FALSE(parse_sim_options("elm327,vin=123456789012345678901234567890123").ok());
}

}  // namespace
}  // namespace zelk::sim
