/*
 * Calls the send_notification command through a Router with a fake notifier behind it, to check
 * which requests reach the desktop and what the caller gets back. Requests with an empty title or
 * an overlong field must be refused before the notifier is called. A refusal by the notifier
 * itself must come back word for word.
 */
#include "main/window/notification_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zelk {
namespace {

// Records what it is given, or refuses with `failure` when that is set, in which case nothing is
// recorded.
class FakeNotifier final : public DesktopNotifier {
 public:
  std::vector<std::pair<std::string, std::string>> sent;
  std::string failure;

  Status notify(const std::string& title, const std::string& body) override {
    if (!failure.empty()) return Status::failure(failure);
    sent.emplace_back(title, body);
    return ok_status();
  }
};

// Building the arguments through Json takes care of quoting and escaping.
std::string args(const std::string& title, const std::string& body) {
  return Json{{"title", title}, {"body", body}}.dump();
}

// The overlong cases are one past each limit, and an empty body is allowed where an empty title is
// not.
TEST(NotificationCommands, SendOnlyATitledNotificationOfSensibleSize) {
  const struct {
    const char* name;
    std::string args;
    bool ok;
    std::string body;
  } cases[] = {
      {"title and body", args("Engine speed above 600 rpm", "Now 812 rpm."), true, "null"},
      {"empty body", args("Coolant temperature above 110 °C", ""), true, "null"},
      {"empty title", args("", "Now 812 rpm."), false, "A notification needs a title."},
      {"title too long", args(std::string(kNotificationTitleLimit + 1, 'x'), ""), false,
       "The notification is too long."},
      {"body too long", args("Alarm", std::string(kNotificationBodyLimit + 1, 'x')), false,
       "The notification is too long."},
  };
  for (const auto& c : cases) {
    // A new notifier and router for each case, so `sent` counts this case alone.
    FakeNotifier notifier;
    Router router;
    ASSERT_TRUE(install_notification_commands(router, notifier).ok());
    const CallOutcome outcome = *router.call("send_notification", c.args);
    EXPECT_EQ(outcome.ok, c.ok) << c.name;
    EXPECT_EQ(outcome.body, c.body) << c.name;
    EXPECT_EQ(notifier.sent.size(), c.ok ? 1U : 0U) << c.name;
  }
}

TEST(NotificationCommands, RunOnTheWindowThreadAndPassTheDesktopsRefusalThrough) {
  FakeNotifier notifier;
  notifier.failure = "Desktop notifications are not available: no session bus";
  Router router;
  ASSERT_TRUE(install_notification_commands(router, notifier).ok());
  EXPECT_EQ(router.family("send_notification"), std::string_view(kWindowThreadFamily));
  const CallOutcome outcome = *router.call("send_notification", args("Alarm", "Now 1."));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.body, notifier.failure);
}

}  // namespace
}  // namespace zelk
