/*
 * Runs the serial read loop on a thread of its own and watches it from both ends: the bytes the
 * device receives and the events the loop reports. Commands enter through a queue that can be
 * filled before the loop starts. A requested stop ends the loop with PAUSE and no event, while a
 * failed read or write ends it with one error. In the failure cases the queue is then closed, so
 * later sends fail.
 */
#include "serial/reader.hpp"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/unique_fd.hpp"
#include "support/pty_device.hpp"

namespace zelk::serial {
namespace {

using zelk::testing::kPatience;
using zelk::testing::PtyDevice;

// The defaulted comparison lets whole event lists be checked at once, order included.
struct Event {
  ReaderEventKind kind;
  std::string text;
  bool operator==(const Event&) const = default;
};

// GoogleTest finds this by argument lookup and prints a readable kind and text when a comparison
// fails.
void PrintTo(const Event& e, std::ostream* os) { *os << kind_name(e.kind) << ':' << e.text; }

Event line(std::string text) { return {ReaderEventKind::Line, std::move(text)}; }
Event error(std::string text) { return {ReaderEventKind::Error, std::move(text)}; }

// `run` on its own thread over the slave of `device`, recording what it reports.
class Reader {
 public:
  // Opens the port and makes the queue without starting the thread, so a test can queue commands
  // first and know what the loop will find. A port that cannot be opened throws, which fails the
  // test.
  explicit Reader(PtyDevice& device, bool stop_at_once = false) : stop_(stop_at_once) {
    Result<OpenPort> port = open(device.path());
    if (!port.ok()) throw std::runtime_error(port.error());
    auto [sender, receiver] = make_command_queue();
    sender_.emplace(std::move(sender));
    port_ = std::move(port.value());
    receiver_.emplace(std::move(receiver));
  }
  // Joins the thread before the members it uses are destroyed; destroying a joinable thread would
  // terminate the program.
  ~Reader() { finish(); }

  const CommandSender& commands() const { return *sender_; }

  // Call it once at most, since the port and the receiver are moved into the loop.
  void start() {
    thread_ = std::thread([this] {
      run(std::move(port_), stop_, std::move(*receiver_),
          [this](ReaderEventKind kind, const std::string& text) {
            // The callback runs on the loop's thread while the test reads the same list, hence the
            // lock.
            std::lock_guard lock(mutex_);
            events_.push_back({kind, text});
            changed_.notify_all();
          });
      std::lock_guard lock(mutex_);
      // Set only after run has returned, so a test that sees it knows that no further event can
      // come.
      ended_ = true;
      changed_.notify_all();
    });
  }

  // Returns false when the time runs out, so a loop that hangs fails a test instead of blocking
  // it.
  bool wait_for_events(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return events_.size() >= count; });
  }

  bool wait_until_ended() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return ended_; });
  }

  // Requests the stop and waits for the loop to return.
  void finish() {
    // Can be called again, as the destructor does after a test has called it: the second time
    // there is no thread left to join.
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

  std::vector<Event> events() {
    // Hands out a copy made under the lock, so the caller can read it while the loop still adds
    // events.
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  // The loop uses this flag while the test's thread sets it, so it must be atomic and outlive the
  // thread.
  std::atomic<bool> stop_;
  OpenPort port_;
  std::optional<CommandSender> sender_;
  std::optional<CommandReceiver> receiver_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  bool ended_ = false;
};

TEST(Reader, WritesQueuedCommandsInOrderEachWithOneLineFeed) {
  PtyDevice device;
  Reader reader(device);
  for (const char* text : {"PING", "CLEAR", "MASK 7E8 0 1572864"}) {
    ASSERT_TRUE(reader.commands().send(text).ok());
  }
  reader.start();
  EXPECT_EQ(device.read_until("1572864\n"), "PING\nCLEAR\nMASK 7E8 0 1572864\n");
  // A command sent while the loop is already running must go out too, after the queued ones.
  ASSERT_TRUE(reader.commands().send("POLL").ok());
  EXPECT_EQ(device.read_until("POLL\n"), "PING\nCLEAR\nMASK 7E8 0 1572864\nPOLL\n");
}

TEST(Reader, DeliversFramedLinesThenPausesOnStop) {
  PtyDevice device;
  Reader reader(device);
  reader.start();
  // Blank lines give no event, the CR before a line feed is dropped, and the byte FF becomes
  // U+FFFD. The last object is split over two writes and must still arrive as one line.
  device.write("{\"type\":\"hello\"}\r\n\n\r\nbad\xFF\r\n{\"type\":");
  device.write("\"status\"}\npartial line never delivered");
  ASSERT_TRUE(reader.wait_for_events(3));
  // The unfinished text has no line feed, so stopping discards it and the three events remain.
  reader.finish();
  EXPECT_EQ(reader.events(),
            (std::vector<Event>{line("{\"type\":\"hello\"}"), line("bad\xEF\xBF\xBD"),
                                line("{\"type\":\"status\"}")}));
  EXPECT_EQ(device.read_until("PAUSE\n"), "PAUSE\n");
}

TEST(Reader, StopAlreadySetWritesOnlyPause) {
  PtyDevice device;
  Reader reader(device, /*stop_at_once=*/true);
  // This command is queued before the loop runs, yet must not be written, because the stop takes
  // precedence.
  ASSERT_TRUE(reader.commands().send("START").ok());
  reader.start();
  ASSERT_TRUE(reader.wait_until_ended());
  EXPECT_EQ(device.read_until("PAUSE\n"), "PAUSE\n");
  EXPECT_TRUE(reader.events().empty());
}

TEST(Reader, EndOfStreamIsOneErrorAndReleasesPortAndQueue) {
  PtyDevice device;
  Reader reader(device);
  reader.start();
  device.write("{\"type\":\"status\"}\n");
  // Waits for the line before hanging up, so that the hang-up cannot overtake it.
  ASSERT_TRUE(reader.wait_for_events(1));
  device.hang_up();
  ASSERT_TRUE(reader.wait_until_ended());
  const std::vector<Event> events = reader.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], line("{\"type\":\"status\"}"));
  EXPECT_EQ(events[1].kind, ReaderEventKind::Error);
  // A lost pseudo-terminal can show up as an end of stream or as a failed read, so both texts are
  // accepted.
  EXPECT_TRUE(events[1].text == "Device disconnected" ||
              events[1].text.rfind("Serial read failed: ", 0) == 0)
      << events[1].text;
  const Status late = reader.commands().send("START");
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "sending on a closed channel");
}

TEST(Reader, WriteThatCannotCompleteEndsTheLinkWithoutPause) {
  PtyDevice device;
  Reader reader(device);
  // The device reads nothing, so the pseudo-terminal's buffer fills and the write times out.
  ASSERT_TRUE(reader.commands().send(std::string(256 * 1024, 'x')).ok());
  reader.start();
  ASSERT_TRUE(reader.wait_until_ended());
  EXPECT_EQ(reader.events(),
            (std::vector<Event>{error("Serial write failed: Operation timed out")}));
  EXPECT_FALSE(reader.commands().send("PING").ok());
  EXPECT_TRUE(open(device.path()).ok()) << "the port is released";
  // Bytes from the slave arrive in order: once our marker is through, a PAUSE would be too.
  std::thread marker([&device] { EXPECT_EQ(::write(device.slave(), "END\n", 4), 4); });
  const std::string received = device.read_until("END\n");
  marker.join();
  EXPECT_EQ(received.substr(received.size() - 4), "END\n");
  EXPECT_EQ(received.find("PAUSE"), std::string::npos);
}

// A USB adapter pulled out makes read fail with EIO rather than return 0. The master side of a
// pseudo-terminal whose slave has closed fails the same way, so the loop reads from a master.
TEST(Reader, ReadFailingWithIoErrorEndsLikeTheEndOfTheStream) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Raw mode stops the terminal from turning line feeds into CR LF and from echoing, so the bytes
  // pass unchanged.
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

  auto [sender, receiver] = make_command_queue();
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Event> events;
  // The port and the receiver are moved into the closure, which must be mutable to move them on
  // into run. Everything else is captured by reference and outlives the thread through the join
  // below.
  std::thread loop(
      [&, port = OpenPort(UniqueFd(master)), commands = std::move(receiver)]() mutable {
        run(std::move(port), stop, std::move(commands),
            [&](ReaderEventKind kind, const std::string& text) {
              std::lock_guard lock(mutex);
              events.push_back({kind, text});
              changed.notify_all();
            });
      });
  ASSERT_EQ(::write(slave, "{\"type\":\"status\"}\n", 18), 18);
  {
    // The line must have been reported before the slave closes; otherwise the expected order of
    // the two events would not be certain.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kPatience, [&] { return !events.empty(); }));
  }
  ::close(slave);
  loop.join();  // ends by itself: `stop` is never set

  EXPECT_EQ(events, (std::vector<Event>{line("{\"type\":\"status\"}"),
                                        error("Serial read failed: Input/output error")}));
  // The loop owned the receiver, so its return closes the queue even though the sender still
  // exists.
  const Status late = sender.send("START");
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "sending on a closed channel");
}

}  // namespace
}  // namespace zelk::serial
