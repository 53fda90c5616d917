// A port opened as the interface with an ELM327 on it: the adapter's signs are spotted, over a
// real pseudo-terminal with the simulator on the other side, and the interface is never taken
// for one.
#include <gtest/gtest.h>

#include <unistd.h>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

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

// A port opened as the interface with the simulator on its other side; the link, declared last,
// is closed first.
struct InterfaceOnSimulator {
  std::unique_ptr<sim::Simulator> simulator;
  Heard heard;
  Seen seen;
  std::optional<serial::Link> link;
};

// Starts the simulator with `options`, opens its port as the interface and sends PING.
void open_as_interface(const std::string& options, InterfaceOnSimulator& on) {
  auto simulator = sim::Simulator::start(options);
  ASSERT_TRUE(simulator.ok()) << simulator.error();
  on.simulator = std::move(simulator.value());
  const std::string path = on.simulator->slave_path();
  auto link = serial::Link::open(path, on.heard.events(),
                                 port_driver(LinkKind::Interface, path, on.seen.report()));
  ASSERT_TRUE(link.ok()) << link.error();
  on.link.emplace(std::move(link.value()));
  ASSERT_TRUE(on.link->send("PING").ok());
}

TEST(AdapterSeen, AnElm327OpenedAsTheInterfaceIsSpottedAndTheInterfaceIsNot) {
  {
    InterfaceOnSimulator on;
    ASSERT_NO_FATAL_FAILURE(open_as_interface("elm327", on));
    EXPECT_TRUE(on.seen.wait());
  }

  const std::string log = ::testing::TempDir() + "zelk-adapter-seen-" + std::to_string(::getpid());
  {
    InterfaceOnSimulator on;
    ASSERT_NO_FATAL_FAILURE(open_as_interface("full-speed,command-log=" + log, on));
    ASSERT_TRUE(on.heard.of_type("hello"));
    ASSERT_TRUE(on.link->send("START").ok());
    ASSERT_TRUE(on.heard.of_type("value"));
    EXPECT_EQ(on.seen.count(), 0);
  }
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(line == "PING" || line == "START" || line == "PAUSE") << line;
  }
  std::remove(log.c_str());
}

}  // namespace
}  // namespace zelk::elm327
