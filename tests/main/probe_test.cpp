/*
 * Runs the probe against simulated devices and checks what it prints, how it ends and what it
 * sends to the device. Most tests call probe() on a thread through ProbeRun, with WatchedText
 * capturing its two streams, while the test plays the other end over a pseudo-terminal, a TCP peer
 * or a scripted adapter. The ProbeBinary tests start the built program as a child process with its
 * output on pipes, to cover exit status, prompt output and signals. In both forms the device waits
 * for START before it sends lines, and PAUSE marks an end that the probe chose itself.
 */
#include "main/cli/probe.hpp"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/pty_device.hpp"
#include "support/scripted_adapter.hpp"
#include "support/tcp_peer.hpp"

namespace zelk {
namespace {

using testing::kPatience;
using testing::PtyDevice;
using testing::ScriptedAdapter;

constexpr const char* kNothingDecoded =
    "No decoded values received; check ignition, CAN0 RW and firmware";

// A stream buffer another thread can watch while the probe writes to it.
class WatchedText : public std::streambuf {
 public:
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

  // Counts line feeds, so an unfinished last line does not count and a count of 0 is met at once.
  // Returns false if kPatience runs out first.
  bool wait_for_lines(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] {
      return static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')) >= count;
    });
  }

 protected:
  // The buffer has no put area, so each single character arrives here and longer runs go through
  // xsputn. Nothing is held back, which lets the watcher see text as soon as it is written.
  int_type overflow(int_type ch) override {
    if (ch != traits_type::eof()) append(std::string(1, traits_type::to_char_type(ch)));
    return ch;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    append(std::string(s, static_cast<std::size_t>(n)));
    return n;
  }

 private:
  void append(const std::string& more) {
    {
      std::lock_guard lock(mutex_);
      text_ += more;
    }
    // Notified after the lock is released, so a woken thread does not have to wait for it again.
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string text_;
};

// probe() on its own thread, as the device on the other end sees it.
class ProbeRun {
 public:
  ProbeRun(const std::string& path, std::chrono::milliseconds duration) {
    // The path is captured by value because the caller's string may be a temporary. The thread
    // starts in the constructor's body, when all members, including the streams declared further
    // down, already exist.
    thread_ = std::thread([this, path, duration] { status_ = probe(path, duration, out_, err_); });
  }
  // Destroying a thread that is still joinable ends the program, and the thread uses this object's
  // members. A test that leaves early through a failed ASSERT therefore still waits here for the
  // probe to finish.
  ~ProbeRun() { join(); }

  void join() {
    if (thread_.joinable()) thread_.join();
  }

  WatchedText out_text;
  WatchedText err_text;
  // Empty until probe() returns. The other thread writes it without a lock, so read it only after
  // join().
  std::optional<Status> status_;

 private:
  std::ostream out_{&out_text};
  std::ostream err_{&err_text};
  std::thread thread_;
};

// A last piece without a line feed is kept: "a\nb" gives "a" and "b", while "a\n" gives only "a".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t feed = text.find('\n'); feed != std::string::npos;
       feed = text.find('\n', start)) {
    lines.push_back(text.substr(start, feed - start));
    start = feed + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// An unplugged device may show up as an end of input or as a failed read, so both texts are
// accepted.
bool is_disconnect_text(const std::string& text) {
  return text == "Device disconnected" || text.rfind("Serial read failed: ", 0) == 0;
}

// The seconds of "Native serial probe: <count> decoded values in <d+>.<d>s", else -1.
double summary_seconds(const std::string& summary, std::uint32_t count) {
  const std::string head = "Native serial probe: " + std::to_string(count) + " decoded values in ";
  // The shortest valid ending is 4 characters, as in "0.0s". This also keeps `point` below from
  // going under zero.
  if (summary.rfind(head, 0) != 0 || summary.size() < head.size() + 4 || summary.back() != 's')
    return -1;
  const std::string seconds = summary.substr(head.size(), summary.size() - head.size() - 1);
  // Exactly one decimal is expected, so the point must be second from the end: in "12.3" it is at
  // index 2. A second decimal would fail the check.
  const std::size_t point = seconds.size() - 2;
  const auto digits = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const std::string_view view(seconds);
  if (seconds[point] != '.' || !digits(view.substr(0, point)) || !digits(view.substr(point + 1)))
    return -1;
  return std::stod(seconds);
}

struct ProbeCase {
  const char* name;
  std::vector<std::string> sent;     // lines the device sends after START
  std::vector<std::string> printed;  // what reaches standard output
  std::uint32_t decoded;
};

class ProbeOutput : public ::testing::TestWithParam<ProbeCase> {};

// Each device sends its lines and is unplugged once the probe has printed them, so the run
// ends on the disconnect: error text, then the summary, then the verdict.
TEST_P(ProbeOutput, PrintsJsonLinesCountsValuesAndSummarises) {
  const ProbeCase& c = GetParam();
  PtyDevice device;
  ProbeRun run(device.path(), std::chrono::minutes(1));
  // Sending waits until the probe has opened the port and is ready to listen.
  ASSERT_EQ(device.read_until("START\n"), "START\n");
  std::string stream;
  for (const std::string& line : c.sent) stream += line + "\r\n";
  device.write(stream);
  // Hanging up earlier could lose lines that the probe has not read yet.
  ASSERT_TRUE(run.out_text.wait_for_lines(c.printed.size()));
  device.hang_up();
  run.join();

  EXPECT_EQ(split_lines(run.out_text.text()), c.printed);
  const std::vector<std::string> err = split_lines(run.err_text.text());
  // The disconnect and the summary are all that is printed here; the verdict is in the returned
  // status.
  ASSERT_EQ(err.size(), 2u) << run.err_text.text();
  EXPECT_TRUE(is_disconnect_text(err[0])) << err[0];
  EXPECT_GE(summary_seconds(err[1], c.decoded), 0.0) << err[1];
  ASSERT_TRUE(run.status_.has_value());
  // One decoded value is enough for success, even though the run ended on a disconnect.
  EXPECT_EQ(run.status_->ok(), c.decoded > 0);
  if (c.decoded == 0) {
    EXPECT_EQ(run.status_->error(), kNothingDecoded);
  }
}

// A value counts only if the line is a JSON object whose own "type" is exactly the string "value".
// Other valid JSON is printed but not counted, even a bare string or an array. Text that does not
// parse, such as the firmware banner or the object without its closing brace, is not printed at
// all.
const ProbeCase kProbeCases[] = {
    {"values_counted",
     {"ZelkOBD firmware 1.4 ready", R"({"v":1,"type":"value"})", R"({"type":"status"})",
      R"({"type":"value","pid":12})"},
     {R"({"v":1,"type":"value"})", R"({"type":"status"})", R"({"type":"value","pid":12})"},
     2},
    {"status_and_session_only",
     {R"({"type":"hello"})", R"({"type":"session","state":"started"})", R"({"type":"status"})"},
     {R"({"type":"hello"})", R"({"type":"session","state":"started"})", R"({"type":"status"})"},
     0},
    {"near_misses_do_not_count",
     {R"({"type":"Value"})", R"({"x":{"type":"value"}})", R"({"type":["value"]})",
      R"(["type","value"])", R"("value")", R"({"type":"value")", "{not json}"},
     {R"({"type":"Value"})", R"({"x":{"type":"value"}})", R"({"type":["value"]})",
      R"(["type","value"])", R"("value")"},
     0},
};

// The case names become part of the test names, where GoogleTest allows no spaces or dashes, hence
// the underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ProbeOutput, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Probe, EndsAfterItsDurationWithPause) {
  PtyDevice device;
  ProbeRun run(device.path(), std::chrono::milliseconds(300));
  run.join();
  // The commands are read after the run has ended, as the device's end still holds them. Nothing
  // else may have been sent between START and PAUSE.
  EXPECT_EQ(device.read_until("PAUSE\n"), "START\nPAUSE\n");
  const std::vector<std::string> err = split_lines(run.err_text.text());
  // Only the summary, because the time running out is no error.
  ASSERT_EQ(err.size(), 1u) << run.err_text.text();
  EXPECT_GE(summary_seconds(err[0], 0), 0.3) << err[0];
  EXPECT_EQ(run.out_text.text(), "");
  ASSERT_TRUE(run.status_.has_value());
  ASSERT_FALSE(run.status_->ok());
  EXPECT_EQ(run.status_->error(), kNothingDecoded);
}

// A Wi-Fi adapter is probed at its address; its going away ends the probe as an unplug does.
TEST(Probe, AnAdapterOnTheNetworkIsProbedAtItsAddress) {
  testing::TcpPeer adapter;
  ProbeRun run(adapter.address(), std::chrono::minutes(1));
  adapter.accept();
  EXPECT_EQ(adapter.read_until("START\n"), "START\n");
  adapter.write("{\"v\":1,\"type\":\"value\",\"key\":\"rpm\",\"value\":812}\n");
  ASSERT_TRUE(run.out_text.wait_for_lines(1));
  adapter.close();
  run.join();
  ASSERT_TRUE(run.status_.has_value());
  EXPECT_TRUE(run.status_->ok()) << run.status_->error();
  const std::vector<std::string> err = split_lines(run.err_text.text());
  ASSERT_EQ(err.size(), 2u) << run.err_text.text();
  EXPECT_EQ(err[0], "Device disconnected");
  // Only the start is compared, since the seconds vary from run to run.
  EXPECT_EQ(err[1].rfind("Native serial probe: 1 decoded values in ", 0), 0u) << err[1];
}

TEST(Probe, PortThatCannotOpenGivesOnlyTheOpenError) {
  // The minute is never waited out: a port that does not open ends the probe before it prints
  // anything, the summary included.
  ProbeRun run("/dev/zelk-no-such-port", std::chrono::minutes(1));
  run.join();
  ASSERT_TRUE(run.status_.has_value());
  ASSERT_FALSE(run.status_->ok());
  EXPECT_EQ(run.status_->error(), "Cannot open /dev/zelk-no-such-port: No such file or directory");
  EXPECT_EQ(run.out_text.text(), "");
  EXPECT_EQ(run.err_text.text(), "");
}

TEST(Probe, AnAdaptersWordsReachTheTerminalShownNotObeyed) {
  ScriptedAdapter adapter([](const std::string& command) -> std::optional<std::string> {
    // One reply carries raw escape and bell bytes, which a terminal would act on. For other
    // commands the script gives no answer of its own.
    if (command == "ATDPN") return std::string("\x1B[2J\x1B]0;pwned-title\x07\r");
    return std::nullopt;
  });
  ProbeRun run(adapter.path(), std::chrono::minutes(1));
  run.join();
  const std::string err = run.err_text.text();
  EXPECT_EQ(err.find('\x1B'), std::string::npos) << "no escape sequence reaches the terminal";
  // The control bytes must appear as the visible text \x1B and \x07, with the characters between
  // them unchanged.
  EXPECT_NE(err.find("does not name (\\x1B[2J\\x1B]0;pwned-title\\x07)."), std::string::npos)
      << err;
}

struct Finished {
  int wait_status;
  std::string out;
  std::string err;

  // A process ended by a signal has no exit status, and -1 cannot be mistaken for a real one,
  // which is never negative.
  int exit_status() const { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }
};

// Reads until the last write end of the pipe is closed, which for a child's output normally means
// its exit. Takes over the descriptor and closes it.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::filesystem::path program_path() {
  // Goes up two levels from the running test's own file, so /b/tests/t leads to /b/zelkobd.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "zelkobd";
}

// `zelkobd --probe path` with its standard output and error on pipes.
class ProbeProcess {
 public:
  ProbeProcess(const std::string& binary, const std::string& path) {
    int out[2];
    int err[2];
    // With O_CLOEXEC the child keeps none of these four descriptors. The copies that dup2 makes as
    // its standard output and error do not carry the flag, so they alone stay open.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> words = {binary, "--probe", path};
    std::vector<char*> argv;
    // argv points into `words`, which must stay alive and unchanged until the spawn is done.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // posix_spawn returns the error number itself, so any value but 0 is a failure.
    const int spawned = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write ends are closed next. If they stayed open, read_all would never see the
    // end of the child's output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) throw std::runtime_error("spawn failed");
    out_ = out[0];
    err_ = err[0];
  }
  // A copy would close the same descriptors and wait for the same child a second time.
  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;

  // Standard output read so far, once it holds `expected` or the patience has run out.
  std::string read_out_until(std::string_view expected) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (early_out_.find(expected) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd ready{out_, POLLIN, 0};
      // Waits at most 50 ms at a time, so the deadline is checked again even if the child stays
      // silent.
      if (::poll(&ready, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      // The pipe has ended or failed, so no more can come; the caller gets what has arrived.
      if (n <= 0) break;
      early_out_.append(buffer, static_cast<std::size_t>(n));
    }
    return early_out_;
  }

  void signal(int number) const { ::kill(pid_, number); }

  // Call this once: it closes both pipes and reaps the child. Output is read before waitpid, as a
  // child blocked on a full pipe would never exit. What read_out_until already took is put in
  // front, so `out` is the whole output.
  Finished finish() {
    Finished finished{};
    finished.out = early_out_ + read_all(out_);
    finished.err = read_all(err_);
    ::waitpid(pid_, &finished.wait_status, 0);
    return finished;
  }

 private:
  pid_t pid_ = 0;
  int out_ = -1;
  int err_ = -1;
  std::string early_out_;
};

// Starts `binary --probe path`; `device_side` plays the device until the process ends.
template <class DeviceSide>
Finished run_binary(const std::string& binary, const std::string& path, DeviceSide device_side) {
  ProbeProcess process(binary, path);
  // Runs while the child is alive; finish() then waits for it to end.
  device_side();
  return process.finish();
}

TEST(ProbeBinary, ExitStatusAndOutputOfTheRealProgram) {
  const auto binary = program_path();
  if (!std::filesystem::exists(binary)) GTEST_SKIP() << "built without the desktop program";

  const Finished missing = run_binary(binary, "/dev/zelk-no-such-port", [] {});
  EXPECT_EQ(missing.exit_status(), 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Cannot open /dev/zelk-no-such-port: No such file or directory\n");

  PtyDevice device;
  std::string heard;
  const Finished probed = run_binary(binary, device.path(), [&] {
    device.read_until("START\n");
    device.write("boot banner\r\n{\"type\":\"value\",\"pid\":12}\r\n{\"type\":\"status\"}\r\n");
    // PAUSE comes only when the full probe duration is over, so the usual patience alone would be
    // too short.
    heard = device.read_until("PAUSE\n", kProbeDuration + kPatience);
  });
  EXPECT_EQ(heard, "START\nPAUSE\n");
  EXPECT_EQ(probed.exit_status(), 0) << probed.err;
  // The banner is left out and the carriage returns are gone.
  EXPECT_EQ(probed.out, "{\"type\":\"value\",\"pid\":12}\n{\"type\":\"status\"}\n");
  const std::vector<std::string> err = split_lines(probed.err);
  ASSERT_EQ(err.size(), 1u) << probed.err;
  EXPECT_GE(summary_seconds(err[0], 1), 12.0) << err[0];
}

// In a pipe each line arrives while the probe still runs (well before its 12 seconds); Ctrl+C or
// SIGTERM ends it early with PAUSE and the summary, and the process ends by that signal.
TEST(ProbeBinary, WritesLinesAtOnceAndStopsCleanlyOnASignal) {
  const auto binary = program_path();
  if (!std::filesystem::exists(binary)) GTEST_SKIP() << "built without the desktop program";

  for (const int signal : {SIGINT, SIGTERM}) {
    PtyDevice device;
    ProbeProcess process(binary, device.path());
    ASSERT_EQ(device.read_until("START\n"), "START\n");
    // The clock starts after START, so the time to launch the program does not count against the
    // limit below.
    const auto started = std::chrono::steady_clock::now();
    device.write("{\"type\":\"value\",\"pid\":12}\r\n");
    EXPECT_EQ(process.read_out_until("\n"), "{\"type\":\"value\",\"pid\":12}\n");
    // Output held in a buffer until the program exits would arrive only after the full duration
    // and fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kProbeDuration / 2);
    process.signal(signal);
    EXPECT_EQ(device.read_until("PAUSE\n"), "START\nPAUSE\n");
    const Finished finished = process.finish();
    // The process must really die by the signal, so that whoever started it can tell. Exiting with
    // a code of its own would fail.
    EXPECT_TRUE(WIFSIGNALED(finished.wait_status) && WTERMSIG(finished.wait_status) == signal)
        << strsignal(signal) << ", wait status " << finished.wait_status;
    // This includes the part read earlier, so it also shows that the line was not written twice.
    EXPECT_EQ(finished.out, "{\"type\":\"value\",\"pid\":12}\n");
    const std::vector<std::string> err = split_lines(finished.err);
    ASSERT_EQ(err.size(), 1u) << finished.err;
    EXPECT_GE(summary_seconds(err[0], 1), 0.0) << err[0];
  }
}

}  // namespace
}  // namespace zelk
