/*
 * Starts the whole simulator and talks to it through its pseudo-terminal, as a program would.
 * Client sends commands as lines, gathers what it reads in a buffer and hands out complete lines,
 * which the tests check with accept_device_line. Its waits end as soon as the awaited thing
 * happens and otherwise at a deadline, so a silent simulator fails a test but cannot hang it. The
 * tests cover a normal session, reopening the port, unplugging, replugging and refused options.
 */
#include "sim/simulator.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "sim/message_rules.hpp"

namespace zelk::sim {
namespace {

using Clock = std::chrono::steady_clock;
// An upper limit for a failing test, not a delay. It must stay well above the one-second unplug
// times used below.
constexpr auto kPatience = std::chrono::seconds(10);

// The program's side of the link: opens the port like the serial module does and reads lines.
class Client {
 public:
  explicit Client(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    termios tio{};
    if (fd_ >= 0 && tcgetattr(fd_, &tio) == 0) {
      // A terminal starts with echo and line editing on. Without raw mode it would echo the
      // simulator's output back to it as if it were commands, and would alter the bytes on their
      // way.
      cfmakeraw(&tio);
      tcsetattr(fd_, TCSANOW, &tio);
    }
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool is_open() const { return fd_ >= 0; }

  void send(std::string_view text) {
    const std::string line = std::string(text) + "\n";
    ASSERT_EQ(::write(fd_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  // Waits for a complete line; nothing when the deadline passes or the link ends.
  std::optional<std::string> next_line() {
    const auto deadline = Clock::now() + kPatience;
    while (true) {
      // Buffered lines are served before `ended_` is looked at, so lines that arrived before an
      // unplug can still be read. A last piece without a line feed is never handed out.
      if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      if (ended_ || Clock::now() >= deadline) return std::nullopt;
      read_some(deadline);
    }
  }

  // Waits for the first line of the given message type.
  std::optional<nlohmann::json> next_of_type(std::string_view type) {
    // Lines that do not match are used up, unacceptable ones included, so a test has to ask for
    // types in the order they arrive. The deadline starts again for each line and does not bound
    // the whole search.
    while (const auto line = next_line()) {
      const auto message = testing::accept_device_line(*line);
      if (message && (*message)["type"] == type) return message;
    }
    return std::nullopt;
  }

  // Reads until the link ends (a read of 0 or EIO); false if it is still open at the deadline.
  bool wait_for_end() {
    const auto deadline = Clock::now() + kPatience;
    while (!ended_ && Clock::now() < deadline) read_some(deadline);
    return ended_;
  }

 private:
  void read_some(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd_, POLLIN, 0};
    // poll takes a negative timeout as forever, hence the floor of 0. A timeout or an interrupted
    // poll simply returns, and the caller's loop checks the deadline.
    if (::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count()))) <= 0) return;
    char chunk[1024];
    // EAGAIN and EINTR leave the link open for another try. A read of 0 or a different error sets
    // `ended_`, which is not reset, so a new connection needs a new Client.
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      ended_ = true;
    }
  }

  int fd_;
  // Bytes received but not yet handed out; may end in a partial line.
  std::string buffer_;
  bool ended_ = false;
};

// Reports a failed start and returns null, which the tests assert on. EXPECT is used because
// ASSERT works only in functions that return void.
std::unique_ptr<Simulator> started(std::string_view options) {
  auto simulator = Simulator::start(options);
  EXPECT_TRUE(simulator.ok()) << (simulator.ok() ? "" : simulator.error());
  return simulator.ok() ? std::move(simulator.value()) : nullptr;
}

TEST(Simulator, AnswersPingWithHelloOverThePseudoTerminal) {
  const auto simulator = started("full-speed,name=Bench%2C unit");
  ASSERT_TRUE(simulator);
  EXPECT_EQ(simulator->slave_path().rfind("/dev/pts/", 0), 0u);
  Client client(simulator->slave_path());
  ASSERT_TRUE(client.is_open());
  client.send("PING");
  const auto hello = client.next_of_type("hello");
  ASSERT_TRUE(hello);
  EXPECT_EQ((*hello)["device"], "Bench, unit");
  client.send("START");
  const auto session = client.next_of_type("session");
  ASSERT_TRUE(session);
  EXPECT_EQ((*session)["state"], "started");
  EXPECT_TRUE(client.next_of_type("value"));
}

TEST(Simulator, EveryOpenOfThePortIsANewConnection) {
  const auto simulator = started("full-speed");
  ASSERT_TRUE(simulator);
  {
    // The inner scope closes this port while values are still streaming, so leftovers would reach
    // the second client as value lines or as a line cut in the middle.
    Client first(simulator->slave_path());
    first.send("PING");
    ASSERT_TRUE(first.next_of_type("hello"));
    first.send("START");
    ASSERT_TRUE(first.next_of_type("value"));
  }
  Client second(simulator->slave_path());
  second.send("PING");
  // The old connection's unread output is gone: the stream starts with whole lines of a fresh,
  // idle session.
  bool hello = false;
  // Status lines may come before the answer to PING, so up to five lines are looked at. Each one
  // must be acceptable, which a leftover fragment would not be.
  for (int i = 0; i < 5 && !hello; ++i) {
    const auto line = second.next_line();
    ASSERT_TRUE(line);
    const auto message = testing::accept_device_line(*line);
    ASSERT_TRUE(message) << *line;
    EXPECT_TRUE((*message)["type"] == "hello" || (*message)["type"] == "status") << *line;
    if ((*message)["type"] == "status") {
      EXPECT_TRUE((*message)["paused"].get<bool>());
    }
    hello = (*message)["type"] == "hello";
  }
  EXPECT_TRUE(hello);
}

TEST(Simulator, UnplugEndsTheStreamAfterDeliveringWhatWasSent) {
  // The second counts from the opening of the port, which leaves time for the hello to arrive
  // before the link ends.
  const auto simulator = started("unplug=1");
  ASSERT_TRUE(simulator);
  Client client(simulator->slave_path());
  client.send("PING");
  EXPECT_TRUE(client.next_of_type("hello"));
  EXPECT_TRUE(client.wait_for_end());
  EXPECT_TRUE(simulator->unplugged());
}

TEST(Simulator, UnplugOnRequestEndsTheStreamForGoodWithoutReplug) {
  const auto simulator = started("full-speed");
  ASSERT_TRUE(simulator);
  Client client(simulator->slave_path());
  client.send("PING");
  ASSERT_TRUE(client.next_of_type("hello"));
  simulator->unplug();
  EXPECT_TRUE(client.wait_for_end());
  EXPECT_TRUE(simulator->unplugged());
  EXPECT_EQ(simulator->plugged_path(), std::nullopt);
}

// Waits for the port to be listed again after an unplug.
std::optional<std::string> wait_for_port(const Simulator& simulator) {
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    // The path is empty while the port is unplugged. The poll below has no descriptors and serves
    // as a 5 ms sleep.
    if (auto path = simulator.plugged_path()) return path;
    ::poll(nullptr, 0, 5);
  }
  return std::nullopt;
}

TEST(Simulator, ReplugServesAFreshPortAndTheUnplugTimerStartsAgain) {
  // `replug` is accepted without a value too; the port then returns after a default delay.
  const auto simulator = started("full-speed,unplug=1,replug");
  ASSERT_TRUE(simulator);
  for (int plug = 0; plug < 3; ++plug) {
    // The path is fetched anew in each round, since a replug may bring a different one. Three
    // rounds show that the unplug timer starts again with each new port.
    const auto path = wait_for_port(*simulator);
    ASSERT_TRUE(path) << "plug " << plug;
    Client client(*path);
    ASSERT_TRUE(client.is_open()) << *path;
    client.send("PING");
    EXPECT_TRUE(client.next_of_type("hello")) << "plug " << plug;
    EXPECT_TRUE(client.wait_for_end()) << "plug " << plug;
  }
}

TEST(Simulator, RefusesUnknownOptions) {
  const auto simulator = Simulator::start("seed=1,warp-drive");
  ASSERT_FALSE(simulator.ok());
  EXPECT_EQ(simulator.error(), "Unknown simulator option: warp-drive");
}

}  // namespace
}  // namespace zelk::sim
