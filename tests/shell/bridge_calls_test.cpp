/*
 * Drives BridgeCalls with real threads: a message goes in through take with a ticket, and either
 * the reply comes straight back or take returns nullopt and the reply arrives later through the
 * event queue under that ticket. The fixture registers four commands in different families, so the
 * tests can hold one family at a gate while another goes on. Window plays the receiving side and
 * waits for answers; replies start with 1 for success and 0 for failure. The calls object stops
 * before the queue, the window and the gate go away.
 */
#include "shell/bridge_calls.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/bridge_envelope.hpp"

namespace zelk::shell {
namespace {

// Upper bound of a wait, so that a lost wake or answer fails the test instead of hanging it.
constexpr std::chrono::seconds kPatience{10};

// The window's side of the event queue: collects answers by ticket as the main loop would.
class Window {
 public:
  explicit Window(EventQueue& queue) : queue_(queue) {
    // The waker may run on a command's thread, so it just sets a flag under the mutex and leaves
    // draining to the test's thread.
    queue_.set_waker([this](std::chrono::milliseconds /*delay*/) {
      {
        std::lock_guard lock(mutex_);
        woken_ = true;
      }
      woke_.notify_all();
    });
  }
  // The waker holds this object's address, so it is taken back before the mutex and the condition
  // variable are destroyed.
  ~Window() { queue_.set_waker(nullptr); }

  // The answer of `ticket`, once it has come (bounded wait); "" when it never did.
  std::string answer_of(std::uint64_t ticket) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      // A drain hands over whatever has come, perhaps for other tickets; those are kept in the map
      // for a later question.
      for (CallAnswer& answer : queue_.drain().answers) {
        answers_[answer.ticket] = std::move(answer.reply);
        order_.push_back(answer.ticket);
      }
      if (const auto found = answers_.find(ticket); found != answers_.end()) return found->second;
      std::unique_lock lock(mutex_);
      // The flag outlives the notification: a wake that comes between the drain and this wait is
      // seen at once, not lost.
      if (!woke_.wait_until(lock, deadline, [this] { return woken_; })) return "";
      woken_ = false;
    }
  }
  std::vector<std::uint64_t> order() const { return order_; }

 private:
  EventQueue& queue_;
  std::mutex mutex_;
  std::condition_variable woke_;
  bool woken_ = false;
  std::map<std::uint64_t, std::string> answers_;
  std::vector<std::uint64_t> order_;
};

// A gate a command waits at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;
  void enter_and_wait() {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    // The mutex is free while this waits, so the test can call release; an opened gate stays open
    // and lets later commands straight through.
    changed.wait_for(lock, kPatience, [this] { return open; });
  }
  bool wait_entered() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kPatience, [this] { return entered; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

std::string message(std::uint64_t id, const std::string& command, const std::string& args) {
  return R"({"id":)" + std::to_string(id) + R"(,"command":")" + command + R"(","args":)" + args +
         "}";
}

class BridgeCallsTest : public ::testing::Test {
 protected:
  BridgeCallsTest() {
    EXPECT_TRUE(router_
                    .add("append_telemetry_log", "recording", {{"sample", ArgType::Any}},
                         [this](const Json& args) -> Result<Json> {
                           written_.push_back(args["sample"].dump());  // one thread only
                           return Json(nullptr);
                         })
                    .ok());
    EXPECT_TRUE(router_
                    .add("write_cloud_session", "session secret", {},
                         [this](const Json&) -> Result<Json> {
                           gate_.enter_and_wait();
                           return Json(nullptr);
                         })
                    .ok());
    EXPECT_TRUE(router_
                    .add("connect_serial", "serial", {{"path", ArgType::String}},
                         [](const Json& args) -> Result<Json> {
                           return Result<Json>::failure("Cannot open " +
                                                        args["path"].get<std::string>());
                         })
                    .ok());
    EXPECT_TRUE(router_
                    .add("send_notification", kWindowThreadFamily, {{"title", ArgType::String}},
                         [this](const Json& args) -> Result<Json> {
                           notified_on_ = std::this_thread::get_id();
                           return Result<Json>::failure("no desktop for " +
                                                        args["title"].get<std::string>());
                         })
                    .ok());
  }
  ~BridgeCallsTest() override {
    // Opened first, since a command still held at the gate would keep its thread from ending for
    // up to kPatience.
    gate_.release();
    calls_.stop();
  }

  Router router_;
  EventQueue queue_;
  Window window_{queue_};
  Gate gate_;
  std::vector<std::string> written_;
  std::thread::id notified_on_;
  BridgeCalls calls_{router_, queue_};  // last: its threads end first
};

TEST_F(BridgeCallsTest, WhatNeedsNoCommandIsAnsweredAtOnce) {
  const struct {
    const char* name;
    std::string message;
    std::string reply;
  } cases[] = {
      {"not json", "{oops", "0malformed bridge message: not JSON"},
      {"no command", R"({"id":1})", "0malformed bridge message: missing command"},
      {"unknown command", message(2, "format_disk", "{}"), "0Command format_disk not found"},
      {"too large", std::string(kMaxBridgeMessageBytes + 1, ' '), "0Bridge message too large"},
  };
  std::uint64_t ticket = 0;
  // The size counts before the content: one blank too many gives the too-large reply, although
  // blanks alone are not JSON either.
  for (const auto& c : cases) EXPECT_EQ(calls_.take(++ticket, c.message), c.reply) << c.name;
  EXPECT_TRUE(queue_.drain().answers.empty());
}

TEST_F(BridgeCallsTest, ACommandIsAnsweredLaterUnderItsTicket) {
  // Ticket 41 differs from message id 1, so the answer found below shows that the ticket names it,
  // not the id.
  EXPECT_EQ(calls_.take(41, message(1, "connect_serial", R"({"path":"/dev/ttyUSB0"})")),
            std::nullopt);
  EXPECT_EQ(window_.answer_of(41), "0Cannot open /dev/ttyUSB0");
  // The router's own argument check answers the same way.
  EXPECT_EQ(calls_.take(42, message(2, "connect_serial", "{}")), std::nullopt);
  EXPECT_EQ(window_.answer_of(42),
            "0invalid arguments for command connect_serial: missing required key path");
}

TEST_F(BridgeCallsTest, AWindowThreadCommandRunsOnTheCallingThreadAndIsAnsweredAtOnce) {
  EXPECT_EQ(calls_.take(7, message(7, "send_notification", R"({"title":"Alarm"})")),
            "0no desktop for Alarm");
  EXPECT_EQ(notified_on_, std::this_thread::get_id());
  EXPECT_EQ(calls_.take(8, message(8, "send_notification", "{}")),
            "0invalid arguments for command send_notification: missing required key title");
  EXPECT_TRUE(queue_.drain().answers.empty());
}

TEST_F(BridgeCallsTest, SamplesReachTheRecordingInTheOrderThePageSentThem) {
  std::vector<std::string> sent;
  for (std::uint64_t i = 1; i <= 100; ++i) {
    // Written without blanks because it is compared with the dump() text the command records, e.g.
    // {"n":1}.
    sent.push_back(R"({"n":)" + std::to_string(i) + "}");
    ASSERT_EQ(
        calls_.take(i, message(i, "append_telemetry_log", R"({"sample":)" + sent.back() + "}")),
        std::nullopt);
  }
  // The family answers in order, so once ticket 100 is here the other 99 are in the map already.
  EXPECT_EQ(window_.answer_of(100), "1null");
  for (std::uint64_t i = 1; i <= 100; ++i) EXPECT_EQ(window_.answer_of(i), "1null");
  EXPECT_EQ(written_, sent);
  std::vector<std::uint64_t> in_order(100);
  for (std::uint64_t i = 0; i < 100; ++i) in_order[i] = i + 1;
  EXPECT_EQ(window_.order(), in_order);
}

TEST_F(BridgeCallsTest, ASecretStoreThatWaitsHoldsUpNeitherTheWindowNorOtherCommands) {
  EXPECT_EQ(calls_.take(1, message(1, "write_cloud_session", "{}")), std::nullopt);
  // Without this wait the second call could be answered before the first had blocked, and the test
  // would prove nothing.
  ASSERT_TRUE(gate_.wait_entered());
  EXPECT_EQ(calls_.take(2, message(2, "append_telemetry_log", R"({"sample":{}})")), std::nullopt);
  EXPECT_EQ(window_.answer_of(2), "1null");
  gate_.release();
  EXPECT_EQ(window_.answer_of(1), "1null");
}

TEST_F(BridgeCallsTest, AFamilyWithTooMuchWaitingIsToldItIsBusy) {
  std::uint64_t ticket = 1;
  const auto take = [this, &ticket](const std::string& command, const std::string& args) {
    ++ticket;
    return calls_.take(ticket, message(ticket, command, args));
  };
  EXPECT_EQ(calls_.take(1, message(1, "write_cloud_session", "{}")), std::nullopt);
  ASSERT_TRUE(gate_.wait_entered());
  // The call at the gate has left the waiting line, so exactly kMaxWaitingCalls more fit and the
  // next is refused.
  for (std::size_t i = 0; i < kMaxWaitingCalls; ++i) {
    ASSERT_EQ(take("write_cloud_session", "{}"), std::nullopt);
  }
  EXPECT_EQ(take("write_cloud_session", "{}"), std::string("0") + kBridgeBusyText);
  // Other families are not held up.
  EXPECT_EQ(take("append_telemetry_log", R"({"sample":1})"), std::nullopt);
  EXPECT_EQ(window_.answer_of(ticket), "1null");
  gate_.release();
  // The last ticket went to the recording and the one before it was refused, so ticket - 2 is the
  // last secret call accepted.
  EXPECT_EQ(window_.answer_of(ticket - 2), "1null");
}

}  // namespace
}  // namespace zelk::shell
