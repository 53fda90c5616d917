// A port opened as the interface with an ELM327 on it: the adapter's signs are spotted, over a
// real pseudo-terminal with the simulator on the other side, and the interface is never taken
// for one.
#include <gtest/gtest.h>

#include <unistd.h>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

#include "elm327/adapter_signs.hpp"
#include "elm327/link_driver.hpp"
#include "sim/simulator.hpp"
#include "support/heard_link.hpp"

namespace zelk::elm327 {
namespace {

TEST(AdapterSigns, NeedThePromptWithTheBannerOrAQuestionMarkBeforeAnyJson) {
  struct Case {
    std::string bytes;
    bool seen;
  };
  const Case cases[] = {
      {"ELM327 v1.5\r\r>", true},
      {"PINGPING\r?\r\r>", true},
      {"\r\n?\r\n\r\n>", true},
      {"ELM327 v1.5\r\r", false},  // no prompt yet
      {"?\r", false},
      {">", false},
      {"a>b\r?\r", false},  // a ">" inside a line is no prompt
      {"{\"type\":\"hello\"}\nELM327 v1.5\r\r>", false},
      {std::string(AdapterSigns::kLookBytes, 'x') + "\rELM327 v1.5\r\r>", false},
  };
  for (const Case& c : cases) {
    AdapterSigns signs;
    EXPECT_EQ(signs.push(c.bytes), c.seen) << c.bytes.substr(0, 40);
    AdapterSigns byte_by_byte;
    for (const char b : c.bytes) byte_by_byte.push(std::string_view(&b, 1));
    EXPECT_EQ(byte_by_byte.seen(), c.seen) << c.bytes.substr(0, 40);
  }
}

// Counts the driver's reports that it saw an adapter.
class Seen {
 public:
  AdapterSeen report() {
    return [this] {
      const std::lock_guard lock(mutex_);
      ++count_;
      changed_.notify_all();
    };
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [this] { return count_ > 0; });
  }
  int count() {
    const std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

TEST(AdapterSeen, AnElm327OpenedAsTheInterfaceIsSpottedAndTheInterfaceIsNot) {
  {
    auto simulator = sim::Simulator::start("elm327");
    ASSERT_TRUE(simulator.ok()) << simulator.error();
    const std::string path = simulator.value()->slave_path();
    Heard heard;
    Seen seen;
    auto link = serial::Link::open(path, heard.events(),
                                   port_driver(LinkKind::Interface, path, seen.report()));
    ASSERT_TRUE(link.ok()) << link.error();
    ASSERT_TRUE(link.value().send("PING").ok());
    EXPECT_TRUE(seen.wait());
  }

  const std::string log = ::testing::TempDir() + "zelk-adapter-seen-" + std::to_string(::getpid());
  {
    auto simulator = sim::Simulator::start("full-speed,command-log=" + log);
    ASSERT_TRUE(simulator.ok()) << simulator.error();
    const std::string path = simulator.value()->slave_path();
    Heard heard;
    Seen seen;
    auto link = serial::Link::open(path, heard.events(),
                                   port_driver(LinkKind::Interface, path, seen.report()));
    ASSERT_TRUE(link.ok()) << link.error();
    ASSERT_TRUE(link.value().send("PING").ok());
    ASSERT_TRUE(heard.of_type("hello"));
    ASSERT_TRUE(link.value().send("START").ok());
    ASSERT_TRUE(heard.of_type("value"));
    EXPECT_EQ(seen.count(), 0);
  }
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(line == "PING" || line == "START" || line == "PAUSE") << line;
  }
  std::remove(log.c_str());
}

}  // namespace
}  // namespace zelk::elm327
