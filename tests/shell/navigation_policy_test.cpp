/*
 * Checks, as a table, what becomes of a navigation given its address and whether a user gesture
 * caused it. Content of the app scheme on host localhost loads either way, http and https pages go
 * to the browser only after a gesture, and the other addresses listed are refused even with one.
 */
#include "shell/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace zelk::shell {
namespace {

TEST(NavigationPolicy, LoadsOnlyOurOwnContent) {
  struct Case {
    const char* uri;
    bool user_gesture;
    NavigationVerdict verdict;
  };
  // The row whose host merely begins with localhost fails if the host is ever matched by prefix.
  const Case cases[] = {
      {"app://localhost/index.html", false, NavigationVerdict::Load},
      {"app://localhost/index.html#/console", true, NavigationVerdict::Load},
      {"https://example.com/", true, NavigationVerdict::OpenInBrowser},
      {"http://example.com/a?b=c", true, NavigationVerdict::OpenInBrowser},
      // A script that navigates on its own gets nothing, not even a browser window.
      {"https://example.com/", false, NavigationVerdict::Refuse},
      {"app://evil.example/index.html", true, NavigationVerdict::Refuse},
      {"app://localhost.evil/index.html", true, NavigationVerdict::Refuse},
      {"about:blank", false, NavigationVerdict::Refuse},
      {"about:blank", true, NavigationVerdict::Refuse},
      {"javascript:alert(1)", true, NavigationVerdict::Refuse},
      {"data:text/html,<script>alert(1)</script>", true, NavigationVerdict::Refuse},
      {"file:///etc/passwd", true, NavigationVerdict::Refuse},
      {"blob:app://localhost/1234", true, NavigationVerdict::Refuse},
      {"ftp://example.com/", true, NavigationVerdict::Refuse},
      {"", true, NavigationVerdict::Refuse},
  };
  // The failure text includes the gesture because one https address is listed twice, with a
  // different verdict for each flag.
  for (const Case& c : cases) {
    EXPECT_EQ(navigation_verdict(c.uri, c.user_gesture), c.verdict)
        << c.uri << (c.user_gesture ? " (clicked)" : " (script)");
  }
}

}  // namespace
}  // namespace zelk::shell
