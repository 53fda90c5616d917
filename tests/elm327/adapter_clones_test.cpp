// Cars and clones that answer an ELM327's requests their own way, over a real pseudo-terminal
// with the simulator's ELM327 on the other side: each is read, none ends the link.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "elm327/link_driver.hpp"
#include "sim/simulator.hpp"
#include "support/heard_link.hpp"

namespace zelk::elm327 {
namespace {

// Each option set gets a fresh simulator and link. The hello must name the protocol, START must
// lead to values, and a status must follow; only then are the collected lines searched for errors,
// so that they cover the whole exchange.
TEST(AdapterClones, EachIsReadAndOnlyRealFailuresAreLinkErrors) {
  struct Case {
    const char* options;
    const char* protocol;
    bool clean;  // no link error: the clone's habits are not failures
  };
  const Case cases[] = {
      {"elm-sticky-echo,elm-sticky-spaces", "ISO 15765-4 CAN 11/500", true},
      {"elm-lacks=ATD+ATL0+ATAT+ATST", "ISO 15765-4 CAN 11/500", true},
      {"elm-multi-negative=7E9", "ISO 15765-4 CAN 11/500", true},
      {"elm-glitches", "ISO 15765-4 CAN 11/500", false},
      {"elm-kline,elm-search=0.5", "ISO 9141-2", true},
      {"elm-protocol=5", "ISO 14230-4 KWP (fast init)", true},
  };
  for (const Case& c : cases) {
    auto simulator = sim::Simulator::start(std::string("elm327,full-speed,") + c.options);
    ASSERT_TRUE(simulator.ok()) << simulator.error();
    const std::string path = simulator.value()->slave_path();
    // Declared before the link, so it outlives the link that reports to it.
    Heard heard;
    auto link = serial::Link::open(path, heard.events(), port_driver(LinkKind::Elm327, path));
    ASSERT_TRUE(link.ok()) << link.error();
    const auto hello = heard.of_type("hello");
    ASSERT_TRUE(hello) << c.options << ": " << heard.end();
    EXPECT_EQ(hello->value("protocol", ""), c.protocol) << c.options;
    ASSERT_TRUE(link.value().send("START").ok());
    std::set<std::string> keys;
    // Values may come in any order, so their keys gather in a set until all three are there; a
    // missing value ends the test instead of the loop running on.
    while (keys.count("rpm") == 0 || keys.count("speed") == 0 || keys.count("coolant") == 0) {
      const auto value = heard.of_type("value");
      ASSERT_TRUE(value) << c.options << ": " << keys.size() << " keys";
      keys.insert(value->value("key", ""));
    }
    // A status sent before the first request would show no link errors whatever the clone does, so
    // it is passed over.
    const auto status = heard.line([](const Json& j) {
      return j.value("type", "") == "status" && j.value("requests", 0) > 0;
    });
    ASSERT_TRUE(status) << c.options;
    if (c.clean) {
      // The default of -1 makes a status without the field fail instead of passing as 0.
      EXPECT_EQ(status->value("link_errors", -1), 0) << c.options;
    }
    for (const Json& line : heard.lines()) {
      EXPECT_NE(line.value("type", ""), "error") << c.options << ": " << line.dump();
      EXPECT_NE(line.value("type", ""), "negative") << c.options << ": " << line.dump();
    }
  }
}

}  // namespace
}  // namespace zelk::elm327
