/*
 * Checks the session secret storage against a real Secret Service that the test process starts for
 * itself. The first fixture set-up builds the shared service: a temporary home, a private bus,
 * then a keyring daemon on that bus, with the environment pointed at them so that libsecret in
 * this process finds them too. A failed step leaves a message that fails the tests in set-up,
 * before their bodies reach a keyring. The tests share one keyring, so each clears its session
 * entry at the end.
 */
#include "shell/session_secret.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "shell/secret_schema.hpp"

namespace zelk::shell {
namespace {

// A private session bus with its own unlocked Secret Service (gnome-keyring, empty password),
// whose keyring lives in a temporary home: the user's own keyring is never touched. Started once
// per test process, stopped when the process ends.
class PrivateSecretService {
 public:
  PrivateSecretService() { start(); }

  ~PrivateSecretService() {
    // A pid stays 0 when its step failed, and kill with pid 0 would signal the test's own process
    // group.
    if (keyring_pid_ > 0) ::kill(keyring_pid_, SIGTERM);
    if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  }

  bool ready = false;
  std::string problem;

 private:
  // The order matters: children inherit the environment, so it is set before they start, and the
  // bus address must be in place before the keyring daemon and dbus-send run. An early return
  // leaves ready false.
  void start() {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/zelk-secret-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return fail("mkdtemp failed");
    home_ = pattern;
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home_.c_str(), 1);
    // The address comes on the first line and the pid on the second, so a missing newline means
    // the bus gave no usable answer.
    const std::string bus = output("dbus-daemon --session --fork --print-address=1 --print-pid=1");
    const std::size_t newline = bus.find('\n');
    if (newline == std::string::npos) return fail("dbus-daemon did not start");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.substr(0, newline).c_str(), 1);
    bus_pid_ = std::atoi(bus.c_str() + newline + 1);
    if (std::system("echo | gnome-keyring-daemon --unlock --components=secrets --daemonize "
                    ">/dev/null") != 0) {
      return fail("gnome-keyring-daemon did not start");
    }
    // The keyring daemon outlives its bus, so ask the bus which process owns the service; the
    // name appears shortly after the daemon has forked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (keyring_pid_ == 0 && std::chrono::steady_clock::now() < deadline) {
      const std::string reply = output(
          "dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus "
          "/org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID "
          "string:org.freedesktop.secrets 2>/dev/null");
      // A literal reply ends like "uint32 4321", so the text after the last space is the pid.
      // While nobody owns the name the reply is empty, the pid stays 0 and the loop tries again.
      const std::size_t space = reply.find_last_of(' ');
      if (space != std::string::npos) keyring_pid_ = std::atoi(reply.c_str() + space + 1);
      if (keyring_pid_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (keyring_pid_ == 0) return fail("no Secret Service appeared on the private bus");
    ready = true;
  }

  void fail(std::string text) { problem = std::move(text); }

  static std::string output(const char* command) {
    std::string text;
    FILE* pipe = ::popen(command, "r");
    if (pipe == nullptr) return text;
    char block[256];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) text.append(block, n);
    ::pclose(pipe);
    return text;
  }

  std::string home_;
  int bus_pid_ = 0;
  int keyring_pid_ = 0;
};

PrivateSecretService& secret_service() {
  static PrivateSecretService service;
  return service;
}

class DesktopSessionSecretTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body.
  void SetUp() override { ASSERT_TRUE(secret_service().ready) << secret_service().problem; }
};

// Another program's entry under the same attribute, which the session commands must not reach.
const SecretSchema* other_schema() {
  static const SecretSchema schema = key_schema("org.example.Other");
  return &schema;
}

TEST_F(DesktopSessionSecretTest, WritesReadsReplacesAndClearsTheOneEntry) {
  ASSERT_TRUE(secret_password_store_sync(other_schema(), SECRET_COLLECTION_DEFAULT, "other",
                                         "keep me", nullptr, nullptr, "key", "zelk-obd-auth",
                                         nullptr));
  DesktopSessionSecret secret;
  // A missing entry is a successful read with an empty optional, not an error.
  auto absent = secret.read();
  ASSERT_TRUE(absent.ok()) << absent.error();
  EXPECT_FALSE(absent.value().has_value());

  ASSERT_TRUE(secret.write(R"({"access_token":"a"})").ok());
  ASSERT_TRUE(secret.write(R"({"access_token":"b"})").ok());
  auto stored = secret.read();
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored.value(), std::optional<std::string>(R"({"access_token":"b"})"));

  ASSERT_TRUE(secret.clear().ok());
  EXPECT_FALSE(secret.read().value().has_value());
  ASSERT_TRUE(secret.clear().ok()) << "clearing nothing is not a failure";

  gchar* other = secret_password_lookup_sync(other_schema(), nullptr, nullptr, "key",
                                             "zelk-obd-auth", nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_STREQ(other, "keep me");
  secret_password_free(other);
}

TEST_F(DesktopSessionSecretTest, KeepsTheSessionOutOfPlainFiles) {
  DesktopSessionSecret secret;
  const std::string marker = "refresh-token-marker-7f3a";
  ASSERT_TRUE(secret.write(marker).ok());
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::getenv("XDG_DATA_HOME"))) {
    if (!entry.is_regular_file()) continue;
    FILE* file = std::fopen(entry.path().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The whole file is gathered before the search, so a marker split between two blocks is still
    // found.
    std::string content;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
      content.append(block, n);
    std::fclose(file);
    EXPECT_EQ(content.find(marker), std::string::npos) << entry.path();
  }
  ASSERT_TRUE(secret.clear().ok());
}

}  // namespace
}  // namespace zelk::shell
