/*
 * Tests four parts of the pseudo-terminal host one by one: cutting input into commands, pacing
 * output, timing unplug and replug, and noticing that a file is opened. Pipes take the place of
 * the port, and the plug timer is handed its times as plain numbers, so no test has to sleep. The
 * open watch runs on real files in a temporary folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "sim/command_reader.hpp"
#include "sim/open_watch.hpp"
#include "sim/output_pacer.hpp"
#include "sim/plug_timer.hpp"

namespace zelk::sim {
namespace {

// A non-blocking pipe: what the program would write to the port, or read from it.
class Pipe {
 public:
  // Both ends must be non-blocking. take() ends when a read of the empty pipe fails, and the
  // full-pipe test stops filling when a write fails; with blocking ends both would hang, because
  // this object keeps the two ends open.
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    read_ = fds[0];
    write_ = fds[1];
  }
  ~Pipe() {
    ::close(read_);
    ::close(write_);
  }
  // The text has to fit into the pipe in a single write; a partial write fails the test.
  void put(const std::string& bytes) const {
    EXPECT_EQ(::write(write_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string take() const {
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = ::read(read_, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    return all;
  }
  int read_end() const { return read_; }
  int write_end() const { return write_; }

 private:
  int read_ = -1;
  int write_ = -1;
};

TEST(CommandReader, CutsWhatThePortCarriesIntoCommands) {
  const std::string overlong(kCommandLimit + 1, 'X');
  // The last case passes explicit lengths because a string built from the plain literal would stop
  // at the zero byte: the read is 4 bytes, the command 3.
  const struct {
    const char* what;
    std::vector<std::string> reads;
    std::vector<std::string> heard;
  } cases[] = {
      {"one command", {"PING\n"}, {"PING"}},
      {"two in one read", {"START\nPAUSE\n"}, {"START", "PAUSE"}},
      {"split over reads", {"MASK 7E8 0 ", "4294967295\n"}, {"MASK 7E8 0 4294967295"}},
      {"no line feed yet", {"RECORD"}, {}},
      {"empty line", {"\n"}, {""}},
      {"carriage return kept", {"PING\r\n"}, {"PING\r"}},
      {"longest kept", {std::string(kCommandLimit, 'A') + "\n"}, {std::string(kCommandLimit, 'A')}},
      {"overlong dropped, next kept", {overlong + "\nPOLL\n"}, {"POLL"}},
      {"overlong over reads", {overlong, "more\n", "CLEAR\n"}, {"CLEAR"}},
      {"bytes that are not text", {std::string("\xff\x00Z\n", 4)}, {std::string("\xff\x00Z", 3)}},
  };
  // A new pipe and reader for each case keep leftovers apart. Each entry of `reads` is read before
  // the next is put, so a split line reaches the reader in separate calls.
  for (const auto& c : cases) {
    Pipe pipe;
    CommandReader reader;
    std::vector<std::string> heard;
    for (const std::string& bytes : c.reads) {
      pipe.put(bytes);
      reader.read_from(pipe.read_end(),
                       [&heard](const std::string& line) { heard.push_back(line); });
    }
    EXPECT_EQ(heard, c.heard) << c.what;
  }
}

TEST(CommandReader, AClearedReaderForgetsThePartialLine) {
  Pipe pipe;
  CommandReader reader;
  std::vector<std::string> heard;
  const auto note = [&heard](const std::string& line) { heard.push_back(line); };
  pipe.put(std::string(kCommandLimit + 5, 'X'));  // overflowing when the link ends
  reader.read_from(pipe.read_end(), note);
  // Without this the reader would still be dropping the overlong line, and PING would be lost as
  // its tail.
  reader.clear();
  pipe.put("PING\n");
  reader.read_from(pipe.read_end(), note);
  EXPECT_EQ(heard, std::vector<std::string>{"PING"});
}

TEST(OutputPacer, QueuesWhatFitsAndCountsTheRest) {
  OutputPacer pacer(11520, true);
  const std::string line(1023, 'v');  // 1 KiB with its line feed
  // Each line takes 1024 bytes, so kOutputLimit / 1024 of them fit and the three extra ones are
  // the count that queue() returns.
  std::vector<std::string> lines(kOutputLimit / 1024 + 3, line);
  EXPECT_EQ(pacer.queue(lines), 3u);
  EXPECT_EQ(pacer.queue({"x"}), 1u) << "full";
  pacer.clear();
  EXPECT_EQ(pacer.queue({"x"}), 0u) << "a cleared pacer has room again";
}

TEST(OutputPacer, AtFullSpeedWritesEverythingAtOnceAndNeverWaits) {
  Pipe pipe;
  OutputPacer pacer(11520, true);
  EXPECT_EQ(pacer.queue({"{\"type\":\"hello\"}", "{\"type\":\"status\"}"}), 0u);
  // limit_wait takes the time the caller means to wait and gives back what the output allows: 0
  // while something can go out at once, the full 20 when the queue is empty.
  EXPECT_EQ(pacer.limit_wait(20), 0);
  pacer.write(pipe.write_end());
  EXPECT_EQ(pipe.take(), "{\"type\":\"hello\"}\n{\"type\":\"status\"}\n");
  EXPECT_EQ(pacer.limit_wait(20), 20) << "nothing left to send";
}

TEST(OutputPacer, APacedLinkSendsNothingBeforeItHasEarnedIt) {
  Pipe pipe;
  OutputPacer pacer(0.001, false);  // a byte every 1000 s: nothing is earned within the test
  pacer.restart();
  EXPECT_EQ(pacer.queue({"abc"}), 0u);
  EXPECT_GT(pacer.limit_wait(20), 0);
  pacer.write(pipe.write_end());
  EXPECT_EQ(pipe.take(), "");
  // The pace holds these bytes back, not the pipe, so the host must not wait for the descriptor to
  // become writable.
  EXPECT_FALSE(pacer.waits_for_room());
}

TEST(OutputPacer, AReaderThatTakesNothingIsWaitedFor) {
  Pipe pipe;
  OutputPacer pacer(11520, true);
  const std::string line(4095, 'z');
  while (true) {  // fill the pipe until the system refuses more
    // Linux writes up to 4096 bytes to a pipe whole or not at all, so once a chunk is refused, the
    // queued line, 4096 bytes with its line feed, finds no room either.
    const std::string chunk(4096, 'f');
    if (::write(pipe.write_end(), chunk.data(), chunk.size()) < 0) break;
  }
  EXPECT_EQ(pacer.queue({line}), 0u);
  pacer.write(pipe.write_end());
  EXPECT_TRUE(pacer.waits_for_room());
  EXPECT_EQ(pacer.limit_wait(20), 20) << "the link's own readiness wakes the host, not the pace";
}

TEST(PlugTimer, UnplugsAfterTheFirstOpenAndComesBackWhenAsked) {
  // The first open at 100 plus 1000 makes the unplug due at 1100. Unplugging then, plus 300, makes
  // the replug due at 1400, which is why 100 remain at 1300.
  PlugTimer timer(1000, 300);
  EXPECT_FALSE(timer.unplug_due(5000)) << "never opened";
  timer.link_opened(100);
  timer.link_opened(900);  // a reopen does not restart the timer
  EXPECT_FALSE(timer.unplug_due(1099));
  EXPECT_TRUE(timer.unplug_due(1100));
  // The result says whether a replug will follow; the timer without a replug delay returns false.
  // The call also ends the unplug being due, as the next check shows.
  EXPECT_TRUE(timer.unplugged(1100));
  EXPECT_FALSE(timer.unplug_due(99999));
  EXPECT_FALSE(timer.replug_due(1399));
  EXPECT_EQ(timer.until_replug(1300), 100);
  EXPECT_TRUE(timer.replug_due(1400));
  timer.replugged();
  EXPECT_FALSE(timer.replug_due(99999));
  timer.link_opened(2000);
  EXPECT_TRUE(timer.unplug_due(3000)) << "the timer starts again with the next open";
}

TEST(PlugTimer, WithoutReplugTheUnplugIsForGood) {
  PlugTimer timer(50, std::nullopt);
  timer.link_opened(0);
  ASSERT_TRUE(timer.unplug_due(50));
  EXPECT_FALSE(timer.unplugged(50));
  EXPECT_FALSE(timer.replug_due(1000000));
}

TEST(PlugTimer, WithoutUnplugNothingIsEverDue) {
  PlugTimer timer(std::nullopt, 10);
  timer.link_opened(0);
  EXPECT_FALSE(timer.unplug_due(1000000));
}

// Opens and closes `path`, as the program opening its port would.
void open_once(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

// A timeout of zero asks for the present state and never waits.
bool readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
}

TEST(OpenWatch, WakesForAnOpenOfTheWatchedFileOnly) {
  // mkdtemp writes the unique name over the X characters, so this has to be a writable array.
  char folder_template[] = "/tmp/zelk-open-watch-XXXXXX";
  ASSERT_NE(::mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  const std::string first = folder + "/first";
  const std::string second = folder + "/second";
  // Both files are created before the watch exists, so these opens cannot count as events.
  for (const std::string& path : {first, second}) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }

  OpenWatch watch;
  watch.watch(first);
  ASSERT_GE(watch.fd(), 0) << "inotify is not available here";
  EXPECT_FALSE(readable(watch.fd())) << "nothing opened yet";
  open_once(first);
  // The kernel queues the inotify event during the open call itself, so a check without waiting is
  // enough.
  EXPECT_TRUE(readable(watch.fd())) << "an open of the watched file";
  watch.drain();
  EXPECT_FALSE(readable(watch.fd())) << "drained";

  // A second watch() replaces the first, so opening the earlier file must now leave the descriptor
  // quiet.
  watch.watch(second);
  open_once(first);
  EXPECT_FALSE(readable(watch.fd())) << "the file watched before";
  open_once(second);
  EXPECT_TRUE(readable(watch.fd())) << "the file watched now";

  ::unlink(first.c_str());
  ::unlink(second.c_str());
  ::rmdir(folder.c_str());
}

}  // namespace
}  // namespace zelk::sim
