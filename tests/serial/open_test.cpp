/*
 * Opens ports on pseudo-terminals and plain files and checks the resulting line settings, the
 * exact error texts, and that the port is free again after a close or a failed open. Modem line
 * errors are injected through a scripted ModemLines, since a pseudo-terminal can't produce them on
 * demand. Permission errors need a user without privileges, so under root these opens run in a
 * forked child that reports its result through a pipe.
 */
#include "serial/open.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/pty_device.hpp"

namespace zelk::serial {
namespace {

using zelk::testing::PtyDevice;

TEST(Open, ConfiguresARawExclusiveNonBlockingLine) {
  PtyDevice device;
  Result<OpenPort> port = open(device.path());
  ASSERT_TRUE(port.ok()) << port.error();
  const int fd = port.value().fd();

  termios line{};
  ASSERT_EQ(::tcgetattr(fd, &line), 0);
  EXPECT_EQ(::cfgetispeed(&line), B115200);
  EXPECT_EQ(::cfgetospeed(&line), B115200);
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  // CLOCAL makes the line ignore carrier detect, and CREAD enables the receiver.
  EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  // With any of these flags on, the driver would act on or translate control bytes in the input,
  // such as turning a carriage return into a line feed.
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR), 0u);
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(line.c_oflag & OPOST, 0u);
  // One byte is enough to satisfy a read, and no timer runs between bytes.
  EXPECT_EQ(line.c_cc[VMIN], 1);
  EXPECT_EQ(line.c_cc[VTIME], 0);
  EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  // Close-on-exec keeps the descriptor, and with it the port, from leaking into programs started
  // later.
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
}

TEST(Open, FailuresNameThePathAndTheReason) {
  PtyDevice device;
  // Must stay alive through the loop: the busy case depends on this first open still holding the
  // port.
  const Result<OpenPort> holder = open(device.path());
  ASSERT_TRUE(holder.ok());
  const std::string folder = std::filesystem::temp_directory_path().string();

  struct Case {
    std::string path;
    std::string error;
  };
  // The kinds of failure differ on purpose: a port in use, a missing node, an empty path, a device
  // that is no terminal and a folder. Each text is the path followed by the system's own message.
  const Case cases[] = {
      {device.path(), "Cannot open " + device.path() + ": Device or resource busy"},
      {"/dev/zelk-no-such-port", "Cannot open /dev/zelk-no-such-port: No such file or directory"},
      {"", "Cannot open : No such file or directory"},
      {"/dev/null", "Cannot open /dev/null: Inappropriate ioctl for device"},
      {folder, "Cannot open " + folder + ": Is a directory"},
  };
  for (const Case& c : cases) {
    const Result<OpenPort> port = open(c.path);
    ASSERT_FALSE(port.ok()) << c.path;
    EXPECT_EQ(port.error(), c.error);
    EXPECT_EQ(port.error_kind(), ErrorKind::System);
  }
}

TEST(Open, ClosingReleasesThePort) {
  PtyDevice device;
  {
    Result<OpenPort> first = open(device.path());
    ASSERT_TRUE(first.ok());
    // Moving hands over the descriptor, so the port stays open until the end of this scope and is
    // closed by the new owner.
    OpenPort moved = std::move(first.value());
    EXPECT_FALSE(first.value().is_open());
  }
  // The first open was exclusive, so this one succeeds only if the port was really released.
  EXPECT_TRUE(open(device.path()).ok());
}

// Modem lines that fail on request; 0 means "do what the device does".
class ScriptedLines final : public ModemLines {
 public:
  ScriptedLines(int dtr_error, int rts_error) : dtr_error_(dtr_error), rts_error_(rts_error) {}
  // A nonzero result is an errno value. It is returned without touching the device; otherwise the
  // real call decides.
  int assert_dtr(int fd) override { return dtr_error_ ? dtr_error_ : real_.assert_dtr(fd); }
  int clear_rts(int fd) override { return rts_error_ ? rts_error_ : real_.clear_rts(fd); }

 private:
  SystemModemLines real_;
  int dtr_error_;
  int rts_error_;
};

TEST(Open, ModemLineFailures) {
  struct Case {
    const char* name;
    int dtr_error;
    int rts_error;
    const char* error;  // after "Cannot open <path>: " when `prefixed`, else the whole text
    bool prefixed;
  };
  // ENOTTY on both lines is tolerated, as a device without modem lines gives it. A DTR error is
  // reported with the path in front, an RTS error as the bare reason, and the `prefixed` flag
  // picks which text is expected.
  const Case cases[] = {
      {"pty_has_no_lines_and_that_is_fine", 0, 0, nullptr, false},
      {"enotty_from_a_pty_slave_is_skipped", ENOTTY, ENOTTY, nullptr, false},
      {"dtr_failure_fails_the_open", EIO, 0, "Input/output error", true},
      {"rts_failure_is_the_bare_reason", 0, EIO, "Input/output error", false},
      {"rts_permission_failure", 0, EPERM, "Operation not permitted", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device for each case, so that no case inherits an open port from the one before.
    PtyDevice device;
    ScriptedLines lines(c.dtr_error, c.rts_error);
    const Result<OpenPort> port = open(device.path(), lines);
    if (c.error == nullptr) {
      EXPECT_TRUE(port.ok()) << port.error();
      continue;
    }
    ASSERT_FALSE(port.ok());
    const std::string expected =
        c.prefixed ? "Cannot open " + device.path() + ": " + c.error : std::string(c.error);
    EXPECT_EQ(port.error(), expected);
    EXPECT_EQ(port.error_kind(), ErrorKind::System);
    EXPECT_TRUE(open(device.path()).ok()) << "the failed open must release the port";
  }
}

// The open error an unprivileged user gets for `path`. Root passes every permission check, so as
// root the open runs in a child that first becomes the user nobody, without supplementary groups.
std::string unprivileged_open_error(const std::string& path) {
  if (::geteuid() != 0) {
    const Result<OpenPort> port = open(path);
    return port.ok() ? "opened" : port.error();
  }
  // Looked up before the fork, while the process still has its full rights.
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return "no user nobody";
  std::array<int, 2> fds{};
  if (::pipe(fds.data()) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // Sent unchanged if one of the three calls below fails, so the comparison in the test shows
    // the cause.
    std::string text = "could not drop privileges";
    // The order matters: after setuid the process is no longer root and could not change its
    // groups any more.
    if (::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 &&
        ::setuid(nobody->pw_uid) == 0) {
      const Result<OpenPort> port = open(path);
      text = port.ok() ? "opened" : port.error();
    }
    // The child leaves through _exit, which skips the exit handlers and destructors it shares with
    // the test program, so it can't run the remaining tests or flush output twice.
    const ssize_t written = ::write(fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  // The read loop ends when no write end is left open, so the parent had to close its own copy
  // first; the child's copy goes when it exits.
  std::string text;
  std::array<char, 512> buffer{};
  ssize_t got = 0;
  while ((got = ::read(fds[0], buffer.data(), buffer.size())) > 0) text.append(buffer.data(), got);
  ::close(fds[0]);
  // Waiting for the child reaps it, so it does not stay behind as a zombie.
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

// A folder anyone may search, holding one node that stands in for a port: the permission check
// comes before anything that needs a real device.
class RefusedPort : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string, which afterwards
    // holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "zelk-port-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // mkdtemp creates the folder for its owner alone. Without the wider mode the refusal would
    // come from the folder and not from the node inside it.
    std::filesystem::permissions(folder_, std::filesystem::perms(0755));
    path_ = folder_ + "/ttyUSB0";
    const int fd = ::open(path_.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string folder_;
  std::string path_;
};

TEST_F(RefusedPort, ForItsGroupNamesTheGroupAndHowToJoinIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the node a group this user is not in";
  const group* dialout = ::getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no group dialout";
  ASSERT_EQ(::chown(path_.c_str(), 0, dialout->gr_gid), 0);
  // With mode 0660 the group may read and write but others may not, so membership is exactly what
  // the child lacks.
  ASSERT_EQ(::chmod(path_.c_str(), 0660), 0);

  EXPECT_EQ(unprivileged_open_error(path_),
            "Cannot open " + path_ +
                ": Permission denied. You are not in the group dialout, which owns this port: run "
                "sudo usermod -aG dialout $USER, then log out and log in again");
}

TEST_F(RefusedPort, ByItsOwnerAloneGivesOnlyTheReason) {
  // No permission bits are left, so even joining the node's group would not help and no advice may
  // follow. The test also works without root, since an ordinary owner is refused too.
  ASSERT_EQ(::chmod(path_.c_str(), 0000), 0);
  EXPECT_EQ(unprivileged_open_error(path_), "Cannot open " + path_ + ": Permission denied");
}

}  // namespace
}  // namespace zelk::serial
