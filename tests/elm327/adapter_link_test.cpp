// The adapter layer over a real pseudo-terminal, with the simulator's ELM327 (or its interface)
// on the other side, as the program opens it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "elm327/link_driver.hpp"
#include "sim/simulator.hpp"
#include "support/heard_link.hpp"

namespace zelk::elm327 {
namespace {

// Members are destroyed in reverse order: the link first, then the listener it reports to, then
// the simulator at the other end. The link is optional because plug opens it later.
struct Plugged {
  std::unique_ptr<sim::Simulator> simulator;
  Heard heard;
  std::optional<serial::Link> link;
};

// The process id keeps test runs side by side from sharing a log.
std::string log_path(const std::string& name) {
  return ::testing::TempDir() + "zelk-elm327-" + name + "-" + std::to_string(::getpid());
}

// Reads the log afresh from its start, so two calls can be compared to see what was added between
// them. A file that cannot be opened gives an empty list.
std::vector<std::string> logged(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> commands;
  for (std::string line; std::getline(in, line);) commands.push_back(line);
  return commands;
}

// Returns nothing because the ASSERT macros need a void function; the results go into p instead. A
// failed ASSERT leaves this function only, and the calling test goes on to its next line.
void plug(Plugged& p, const std::string& options, LinkKind kind = LinkKind::Automatic) {
  auto simulator = sim::Simulator::start(options);
  ASSERT_TRUE(simulator.ok()) << simulator.error();
  p.simulator = std::move(simulator.value());
  const std::string path = p.simulator->slave_path();
  auto link = serial::Link::open(path, p.heard.events(), port_driver(kind, path));
  ASSERT_TRUE(link.ok()) << link.error();
  p.link.emplace(std::move(link.value()));
  ASSERT_TRUE(p.link->send("PING").ok());
}

TEST(AdapterLink, DetectionFindsTheAdapterAndNeverSendsTheInterfaceAnAtCommand) {
  const std::string interface_log = log_path("interface");
  {
    // The inner block takes down the link and the simulator before the log is read, so nothing is
    // added to it meanwhile.
    Plugged interface;
    plug(interface, "full-speed,command-log=" + interface_log);
    ASSERT_TRUE(interface.heard.of_type("hello"));
    ASSERT_TRUE(interface.link->send("START").ok());
    ASSERT_TRUE(interface.heard.of_type("value"));
    EXPECT_EQ(interface.heard.lines().front().value("link", ""), "") << "the interface itself";
  }
  for (const std::string& command : logged(interface_log)) {
    // Looks for AT anywhere in a command, so it covers each setting and probe an ELM327 would be
    // sent, ATRV included.
    EXPECT_EQ(command.find("AT"), std::string::npos) << command;
  }
  std::remove(interface_log.c_str());

  struct Case {
    const char* options;
    const char* protocol;
  };
  for (const Case& c : {Case{"elm327", "ISO 15765-4 CAN 11/500"},
                        Case{"elm327,elm-baud=9600,elm-bus-init=2", "ISO 15765-4 CAN 11/500"},
                        Case{"elm327,elm-protocol=7", "ISO 15765-4 CAN 29/500"}}) {
    Plugged adapter;
    plug(adapter, c.options);
    const auto hello = adapter.heard.of_type("hello");
    ASSERT_TRUE(hello) << c.options;
    EXPECT_EQ(hello->value("device", ""), "ELM327 v1.5");
    EXPECT_EQ(hello->value("link", ""), "elm327");
    EXPECT_EQ(hello->value("protocol", ""), c.protocol) << c.options;
    EXPECT_EQ(hello->value("device_uuid", "").size(), 16U);
  }
}

TEST(AdapterLink, EachWayDetectionFailsHasItsText) {
  struct Case {
    const char* options;
    const char* text;
  };
  const Case cases[] = {
      {"elm327,elm-no-vehicle",
       "The ELM327 adapter answers but finds no vehicle (UNABLE TO CONNECT). Switch the ignition "
       "on, then connect again."},
      {"elm327,elm-bus-init=3",
       "The ELM327 adapter answers but finds no vehicle (BUS INIT: ...ERROR). Switch the ignition "
       "on, then connect again."},
      {"elm327,elm-baud=19200",
       "Nothing answered on this port: no interface hello and no ELM327 adapter at 115200, 38400, "
       "9600, 230400 or 500000 baud."},
  };
  // 19200 is not among the five speeds tried, so that adapter stays unheard. The other two do
  // answer, and their texts quote what the adapter said about the car.
  for (const Case& c : cases) {
    Plugged adapter;
    plug(adapter, c.options);
    // Opening the port and sending PING succeed even here. Detection fails later, and its text
    // arrives as the reason the link ended.
    EXPECT_EQ(adapter.heard.end(), c.text) << c.options;
  }
}

TEST(AdapterLink, ScanThenProfileAsksOnlyTheProfilesPidsAndRecords) {
  const std::string log = log_path("profile");
  Plugged adapter;
  plug(adapter, "elm327,full-speed,command-log=" + log, LinkKind::Elm327);
  ASSERT_TRUE(adapter.heard.of_type("hello"));
  ASSERT_TRUE(adapter.link->send("START").ok());
  ASSERT_TRUE(adapter.heard.line([](const Json& j) { return j.value("state", "") == "started"; }));
  // A bitmap from 7E9 and a coolant value show that the scan has reached a second ECU and goes
  // beyond the speeds. The profile then has something to narrow down.
  ASSERT_TRUE(adapter.heard.line([](const Json& j) {
    return j.value("type", "") == "supported" && j.value("ecu", 0) == 0x7E9;
  }));
  ASSERT_TRUE(adapter.heard.line([](const Json& j) { return j.value("key", "") == "coolant"; }));

  // Use profile: engine speed and coolant of the engine ECU only.
  for (const char* command : {"CLEAR", "MASK 7E8 0 135266304", "POLL", "RECORD"}) {
    // 135266304 is 0x08100000, bits 27 and 20 of page 0, so PIDs 05 and 0C.
    ASSERT_TRUE(adapter.link->send(command).ok());
  }
  // RECORD is the last of the four commands, so a status that shows recording means the new mask
  // has been taken in as well.
  ASSERT_TRUE(adapter.heard.line([](const Json& j) {
    return j.value("type", "") == "status" && j.value("recording", false) &&
           !j.value("paused", true);
  }));
  // Counted only after that status. The loop below starts one past this count, since the first
  // command after it may still belong to an exchange begun under the old plan.
  const std::size_t before = logged(log).size();
  // Waiting for ten values leaves enough requests in the log to judge the new plan by.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(adapter.heard.of_type("value"));
  const auto commands = logged(log);
  for (std::size_t i = before + 1; i < commands.size(); ++i) {
    const std::string& command = commands[i];
    // The battery is read beside any plan, so its command is no sign of a PID outside the profile.
    if (command == "ATRV") continue;
    // One ECU answers a PID alone: the adapter is told to wait for that one answer.
    EXPECT_TRUE(command == "010C05" || command == "010C1" || command == "01051") << command;
  }
  // A line that was not valid JSON would be marked as discarded.
  for (const Json& line : adapter.heard.lines()) {
    EXPECT_FALSE(line.is_discarded());
    EXPECT_EQ(line.value("v", 0), 1);
  }
  std::remove(log.c_str());
}

TEST(AdapterLink, ACloneWithoutMultiPidIsAskedOnePidARequest) {
  const std::string log = log_path("clone");
  Plugged adapter;
  plug(adapter, "elm327,full-speed,elm-no-multi,command-log=" + log, LinkKind::Elm327);
  ASSERT_TRUE(adapter.heard.of_type("hello"));
  ASSERT_TRUE(adapter.link->send("START").ok());
  std::set<std::string> keys;
  // The firmware must first find out that this clone takes one PID at a time. Twenty different
  // keys give it time to do so, which is why only the last command is checked.
  while (keys.size() < 20) {
    const auto value = adapter.heard.of_type("value");
    ASSERT_TRUE(value) << keys.size();
    keys.insert(value->value("key", ""));
  }
  const auto commands = logged(log);
  ASSERT_FALSE(commands.empty());
  const std::string& last = commands.back();
  // 010C has four characters and 010C1 five, while two PIDs, as in 010C0D, would make six.
  EXPECT_TRUE(last.size() == 4 || (last.size() == 5 && last.back() == '1'))
      << "one PID a request at last: " << last;
  std::remove(log.c_str());
}

TEST(AdapterLink, EachEcuOfOneRequestIsReadWhileAnotherRefusesSeveralPids) {
  Plugged adapter;
  plug(adapter, "elm327,full-speed,elm-third-ecu,elm-multi-negative=7E9", LinkKind::Elm327);
  ASSERT_TRUE(adapter.heard.of_type("hello"));
  ASSERT_TRUE(adapter.link->send("START").ok());
  std::map<int, std::set<std::string>> keys;
  // The predicate gathers keys as it searches and turns true once all three ECUs have been read.
  // The speed from 7E9 matters most: that ECU refuses several PIDs at once, so its value shows
  // that it was also asked for one alone.
  const auto all_read = adapter.heard.line([&keys](const Json& j) {
    if (j.value("type", "") == "value") keys[j.value("ecu", 0)].insert(j.value("key", ""));
    return keys[0x7E8].count("rpm") != 0 && keys[0x7E9].count("speed") != 0 &&
           keys[0x7EA].count("speed") != 0 && keys[0x7EA].count("ambient") != 0;
  });
  ASSERT_TRUE(all_read) << "7E8 " << keys[0x7E8].size() << ", 7E9 " << keys[0x7E9].size()
                        << ", 7EA " << keys[0x7EA].size();
  // The refusals of 7E9 are settled by asking again, so none of them may surface as a message.
  for (const Json& line : adapter.heard.lines()) {
    EXPECT_NE(line.value("type", ""), "negative") << line.dump();
    EXPECT_NE(line.value("type", ""), "error") << line.dump();
  }
}

TEST(AdapterLink, KLineAndJ1850CarsCodesAndVinAreReadFromTheirOwnForms) {
  struct Case {
    const char* options;
    const char* protocol;
  };
  for (const Case& c :
       {Case{"elm-kline", "ISO 9141-2"}, Case{"elm-kline=4", "ISO 14230-4 KWP (5 baud init)"},
        Case{"elm-j1850=1", "SAE J1850 PWM"}}) {
    Plugged adapter;
    // Four stored codes are more than one message holds on these buses, which carry three each, so
    // the answer has to be joined from two. The single pending code covers an answer that is not
    // full.
    plug(adapter,
         std::string("elm327,full-speed,stored=P0301+P0420+P0171+P0300,pending=P0171,") + c.options,
         LinkKind::Elm327);
    const auto hello = adapter.heard.of_type("hello");
    ASSERT_TRUE(hello) << c.options;
    EXPECT_EQ(hello->value("protocol", ""), c.protocol);
    ASSERT_TRUE(adapter.link->send("DIAG READ").ok());
    // diag_end closes the reading, so the codes and the VIN are among the collected lines by then.
    const auto end = adapter.heard.of_type("diag_end");
    ASSERT_TRUE(end) << c.options;
    EXPECT_EQ(end->value("dropped", -1), 0) << c.options;
    std::map<int, Json> codes;
    std::string vin;
    for (const Json& line : adapter.heard.lines()) {
      // Keyed by service, 3 for stored and 7 for pending codes. A later line for the same service
      // replaces the earlier one, so the full list has to come in one message.
      if (line.value("type", "") == "codes" && line.value("ecu", 0) == 0x7E8)
        codes[line.value("service", 0)] = line["codes"];
      if (line.value("type", "") == "vehicle_info") vin = line.value("vin", "");
    }
    EXPECT_EQ(codes[3], Json::parse(R"(["P0301","P0420","P0171","P0300"])")) << c.options;
    EXPECT_EQ(codes[7], Json::parse(R"(["P0171"])")) << c.options;
    EXPECT_EQ(vin, "WZE1LMK55RA123456") << c.options;
  }
}

TEST(AdapterLink, TheConsolesRequestsReachTheAdapterAndItsAnswersComeBackAsTheyCame) {
  Plugged adapter;
  plug(adapter, "elm327,full-speed", LinkKind::Elm327);
  ASSERT_TRUE(adapter.heard.of_type("hello"));
  // Nothing has been started on this link, so raw requests are accepted without a PAUSE.
  ASSERT_TRUE(adapter.link->send("RAW ATRV").ok());
  const auto volts = adapter.heard.of_type("adapter_reply");
  ASSERT_TRUE(volts);
  EXPECT_EQ(volts->value("request", ""), "ATRV");
  // As it came, its line ends escaped: "14.1V\x0D\x0D".
  EXPECT_NE(volts->value("reply", "").find("V\\x0D"), std::string::npos) << volts->dump();
  ASSERT_TRUE(adapter.link->send("RAW 010C").ok());
  const auto rpm = adapter.heard.of_type("adapter_reply");
  ASSERT_TRUE(rpm);
  // 7E8 is the sender, 04 the number of bytes that follow and 41 0C the answer to the request. The
  // engine speed after them varies, so only the start is compared.
  EXPECT_TRUE(rpm->value("reply", "").starts_with("7E804410C")) << rpm->dump();
  // The same answer must also be translated into a value, beside its raw form.
  ASSERT_TRUE(adapter.heard.line([](const Json& j) { return j.value("key", "") == "rpm"; }));
}

TEST(AdapterLink, AnUnpluggedAdapterEndsTheLinkAsTheInterfaceDoes) {
  Plugged adapter;
  plug(adapter, "elm327,full-speed", LinkKind::Elm327);
  ASSERT_TRUE(adapter.heard.of_type("hello"));
  ASSERT_TRUE(adapter.link->send("START").ok());
  // Waiting for a value makes sure the adapter is pulled out in the middle of polling, not during
  // detection.
  ASSERT_TRUE(adapter.heard.of_type("value"));
  adapter.simulator->unplug();
  EXPECT_EQ(adapter.heard.end(), "Device disconnected");
}

}  // namespace
}  // namespace zelk::elm327
