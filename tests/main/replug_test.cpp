// A hundred times over real pseudo-terminals: connect, stream, pull the plug. Each connection ends
// with its lines, at most one error and exactly one "closed", and nothing is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/commands.hpp"
#include "main/files/documents_folder.hpp"
#include "main/router.hpp"
#include "serial/port_listing.hpp"
#include "sim/simulator.hpp"
#include "support/fixed_documents_folder.hpp"
#include "support/recording_sink.hpp"

namespace zelk {
namespace {

using testing::Emitted;
using testing::FixedDocumentsFolder;
using testing::kPatience;
using testing::RecordingSink;
using testing::Seen;

constexpr std::uint32_t kCycles = 100;
constexpr std::size_t kLinesPerCycle = 5;

class NoSystemPorts final : public serial::PortEnumerator {
 public:
  Result<std::vector<serial::ReportedPort>> enumerate() override {
    return std::vector<serial::ReportedPort>{};
  }
};

std::size_t entries(const char* folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

// What the process's descriptors point at, each as often as it is open. Pseudo-terminal numbers
// and pipe and socket inodes are left out: a replugged port gets new ones.
std::multiset<std::string> descriptor_targets() {
  std::multiset<std::string> targets;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (error) continue;  // closed while the folder was read
    if (target.rfind("/dev/pts/", 0) == 0) target = "/dev/pts/";
    if (const auto inode = target.find(":["); inode != std::string::npos) target.resize(inode + 1);
    targets.insert(std::move(target));
  }
  return targets;
}

// Whether every descriptor open now was open, as often, at the start. One the first count caught
// in passing (a descriptor the simulator holds only while it starts) is not a leak.
bool none_added(const std::multiset<std::string>& start) {
  const std::multiset<std::string> now = descriptor_targets();
  return std::includes(start.begin(), start.end(), now.begin(), now.end());
}

std::string listing(const std::multiset<std::string>& targets) {
  std::string text;
  for (const std::string& target : targets) text += target + "\n";
  return text;
}

// Counts the serial events of `connection` of one kind, from the newest back: connections only
// ever grow, so the scan stops at the first older one.
std::size_t count_of(const std::vector<Emitted>& all, std::uint32_t connection,
                     const std::string& kind) {
  std::size_t count = 0;
  for (auto e = all.rbegin(); e != all.rend(); ++e) {
    if (e->name != "serial-event") continue;
    const auto payload = nlohmann::json::parse(e->payload);
    if (payload["connection"] != connection) break;
    if (payload["kind"] == kind) ++count;
  }
  return count;
}

class Replug : public ::testing::Test {
 protected:
  Replug() {
    auto started = sim::Simulator::start("replug");
    if (!started.ok()) throw std::runtime_error(started.error());
    simulator_ = std::move(started.value());
    ports_.add([this]() -> std::optional<serial::ReportedPort> {
      const auto path = simulator_->plugged_path();
      if (!path) return std::nullopt;
      return serial::ReportedPort{*path, true, "Simulated vehicle"};
    });
    EXPECT_TRUE(install_commands(router_, states_, app_).ok());
  }

  CallOutcome call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    return *router_.call(name, args.dump());
  }

  // The simulated port as list_ports reports it, once it is plugged in again.
  std::optional<std::string> listed_port() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      const CallOutcome listed = call("list_ports");
      if (!listed.ok) return std::nullopt;
      const auto ports = nlohmann::json::parse(listed.body);
      if (!ports.empty()) return ports[0]["path"].get<std::string>();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling the listing
    }
    return std::nullopt;
  }

  std::unique_ptr<sim::Simulator> simulator_;  // first: outlives the link that talks to it
  NoSystemPorts system_;
  serial::ExtendedPortEnumerator ports_{system_};
  RecordingSink sink_;
  FixedDocumentsFolder documents_{std::nullopt};
  AppHandle app_{sink_, ports_, documents_};
  AppStates states_;
  Router router_;
};

TEST_F(Replug, HundredUnplugsMidStreamLeaveNoDescriptorThreadOrStrayEvent) {
  const std::multiset<std::string> descriptors = descriptor_targets();
  const std::size_t threads = entries("/proc/self/task");

  for (std::uint32_t connection = 1; connection <= kCycles; ++connection) {
    const auto path = listed_port();
    ASSERT_TRUE(path) << "cycle " << connection << ": the port did not come back";
    const CallOutcome connected =
        call("connect_serial", {{"path", *path}, {"connection", connection}});
    ASSERT_TRUE(connected.ok) << connected.body;
    ASSERT_TRUE(call("send_command", {{"command", "START"}}).ok);
    ASSERT_TRUE(sink_.wait_for([connection](const std::vector<Emitted>& all) {
      return count_of(all, connection, "line") >= kLinesPerCycle;
    })) << "cycle "
        << connection << ": no stream";
    simulator_->unplug();
    ASSERT_TRUE(sink_.wait_for([connection](const std::vector<Emitted>& all) {
      return count_of(all, connection, "closed") == 1;
    })) << "cycle "
        << connection << ": the link did not close";
    ASSERT_TRUE(call("disconnect_serial").ok);
  }

  // The simulator is counted as it was at the start: plugged in. Threads that were told to
  // end may still be on their way out, so the counts are given until the deadline to settle.
  ASSERT_TRUE(listed_port()) << "the port did not come back after the last unplug";
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while ((!none_added(descriptors) || entries("/proc/self/task") != threads) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling /proc
  }
  EXPECT_TRUE(none_added(descriptors)) << "at the start:\n"
                                       << listing(descriptors) << "now:\n"
                                       << listing(descriptor_targets());
  EXPECT_EQ(entries("/proc/self/task"), threads);

  // Per connection, in connection order: lines, then one disconnect error, then one "closed".
  const std::vector<Seen> seen = sink_.serial_events();
  std::uint32_t connection = 1;
  std::string last_kind = "none";
  std::size_t closed = 0;
  for (const Seen& event : seen) {
    if (event.connection != connection) {
      ASSERT_EQ(event.connection, connection + 1) << "events out of order";
      ASSERT_EQ(last_kind, "closed") << "connection " << connection;
      connection = event.connection;
      last_kind = "none";
    }
    if (event.kind == "line") {
      EXPECT_TRUE(last_kind == "none" || last_kind == "line") << "line after the end";
    } else if (event.kind == "error") {
      EXPECT_TRUE(event.line == "Device disconnected" ||
                  event.line.rfind("Serial read failed: ", 0) == 0)
          << event.line;
      EXPECT_EQ(last_kind, "line") << "connection " << connection;
    } else {
      EXPECT_EQ(event.kind, "closed");
      EXPECT_EQ(last_kind, "error") << "connection " << connection;
      ++closed;
    }
    last_kind = event.kind;
  }
  EXPECT_EQ(connection, kCycles);
  EXPECT_EQ(closed, kCycles);
}

}  // namespace
}  // namespace zelk
