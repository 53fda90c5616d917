// The adapter layer over a socket, as to a Wi-Fi adapter: the simulator's ELM327 served on a
// loopback TCP port.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "elm327/link_driver.hpp"
#include "sim/simulator.hpp"

namespace zelk::elm327 {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);

// The first hello and value the link reported, and its end's text.
class Seen {
 public:
  serial::LinkEvents events() {
    return {[this](serial::ReaderEventKind kind, const std::string& text) {
              const std::lock_guard lock(mutex_);
              if (kind == serial::ReaderEventKind::Error) error_ = text;
              const auto line = nlohmann::json::parse(text, nullptr, false);
              if (line.is_object() && line.value("type", "") == "hello") hello_ = line;
              if (line.is_object() && line.value("type", "") == "value") ++values_;
              changed_.notify_all();
            },
            [this] {
              const std::lock_guard lock(mutex_);
              ended_ = true;
              changed_.notify_all();
            }};
  }
  std::optional<nlohmann::json> hello() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [this] { return hello_ || ended_; });
    return hello_;
  }
  bool values() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [this] { return values_ > 0 || ended_; }) &&
           values_ > 0;
  }
  std::string end() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [this] { return ended_; });
    EXPECT_TRUE(ended_);
    return error_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<nlohmann::json> hello_;
  int values_ = 0;
  std::string error_;
  bool ended_ = false;
};

Result<serial::Link> connect(const std::string& address, Seen& seen) {
  auto link = serial::Link::open(address, seen.events(), port_driver(LinkKind::Automatic, address));
  if (link.ok()) static_cast<void>(link.value().send("PING"));
  return link;
}

// No line rate to search over a socket: the adapter is found at once, reads flow, and its
// unplug ends the link as a USB adapter's does. Back at the same address, it connects again.
TEST(AdapterSocket, AWifiAdapterConnectsEndsWithItsUnplugAndConnectsAgain) {
  auto simulator = sim::Simulator::start("elm327,full-speed,tcp=0,replug=0.2");
  ASSERT_TRUE(simulator.ok()) << simulator.error();
  const std::string address = simulator.value()->slave_path();
  ASSERT_EQ(address.rfind("tcp://127.0.0.1:", 0), 0U) << address;
  {
    Seen seen;
    auto link = connect(address, seen);
    ASSERT_TRUE(link.ok()) << link.error();
    const auto hello = seen.hello();
    ASSERT_TRUE(hello) << seen.end();
    EXPECT_EQ(hello->value("link", ""), "elm327");
    ASSERT_TRUE(link.value().send("START").ok());
    ASSERT_TRUE(seen.values()) << seen.end();
    simulator.value()->unplug();
    EXPECT_EQ(seen.end(), "Device disconnected");
  }
  // Away for a moment: nothing answers there until it is back.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    Seen seen;
    auto link = connect(address, seen);
    if (!link.ok()) {
      ASSERT_EQ(link.error(), "No adapter answered at " + address.substr(6) +
                                  ". Join the adapter's Wi-Fi network, then connect.");
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never came back";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    ASSERT_TRUE(seen.hello()) << seen.end();
    break;
  }
}

}  // namespace
}  // namespace zelk::elm327
