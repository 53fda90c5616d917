/*
 * Runs a link against a pseudo-terminal and checks both what the device receives and what the link
 * reports. A link that opened reports its lines, possibly an error, and then "ended" once. Closing
 * writes PAUSE to the port, and sending afterwards fails with the closed channel text. Reports
 * arrive in their own time, so the tests wait for the one they need before going on.
 */
#include "serial/link.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/link_reports.hpp"
#include "support/pty_device.hpp"

namespace zelk::serial {
namespace {

using zelk::testing::PtyDevice;

using Reports = zelk::testing::LinkReports;

TEST(Link, SendsReceivesAndEndsWithPauseWhenClosed) {
  PtyDevice device;
  Reports reports;
  Result<Link> link = Link::open(device.path(), reports.events());
  ASSERT_TRUE(link.ok()) << link.error();
  ASSERT_TRUE(link.value().send("PING").ok());
  ASSERT_TRUE(link.value().send("START").ok());
  // The text returned later starts with these commands again, so each expectation holds everything
  // received since the port was opened.
  EXPECT_EQ(device.read_until("START\n"), "PING\nSTART\n");
  device.write("{\"type\":\"hello\"}\r\n");
  ASSERT_TRUE(reports.wait_for("line:{\"type\":\"hello\"}"));

  // Closing must write PAUSE before the port goes, so that the device hears of the end.
  link.value().close();
  EXPECT_EQ(device.read_until("PAUSE\n"), "PING\nSTART\nPAUSE\n");
  EXPECT_EQ(reports.all(), (std::vector<std::string>{"line:{\"type\":\"hello\"}", "ended"}));
  EXPECT_EQ(link.value().send("PING").error(), kClosedChannelText);
  link.value().close();  // a second close does nothing
  EXPECT_EQ(reports.all().size(), 2u);
}

TEST(Link, ALinkWhosePortWentAwayReportsItsFailureThenItsEnd) {
  PtyDevice device;
  Reports reports;
  Result<Link> link = Link::open(device.path(), reports.events());
  ASSERT_TRUE(link.ok()) << link.error();
  // Nobody calls close here: the loss of the port alone must bring the error and the end.
  device.hang_up();
  ASSERT_TRUE(reports.wait_for("ended"));
  const std::vector<std::string> seen = reports.all();
  ASSERT_EQ(seen.size(), 2u);
  // Tests only the prefix, as the wording after it may depend on how the system reports the loss.
  EXPECT_EQ(seen[0].rfind("error:", 0), 0u) << seen[0];
  const Status sent = link.value().send("PING");
  EXPECT_EQ(sent.error(), kClosedChannelText);
  EXPECT_EQ(sent.error_kind(), ErrorKind::System);
  // The end was already reported, so closing a failed link must not report it again.
  link.value().close();
  EXPECT_EQ(reports.all().size(), 2u);
}

// No link ever existed, so there is no end to report; the failure reaches the caller through the
// result alone.
TEST(Link, AFailedOpenReportsNothing) {
  Reports reports;
  const Result<Link> link = Link::open("/dev/zelk-no-such-port", reports.events());
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(link.error(), "Cannot open /dev/zelk-no-such-port: No such file or directory");
  EXPECT_EQ(link.error_kind(), ErrorKind::System);
  EXPECT_TRUE(reports.all().empty());
}

TEST(Link, AMovedLinkIsClosedOnceByItsNewOwner) {
  PtyDevice device;
  Reports reports;
  Result<Link> opened = Link::open(device.path(), reports.events());
  ASSERT_TRUE(opened.ok());
  {
    Link owner = std::move(opened.value());
    opened.value().close();  // the moved-from link holds nothing
    // Had the moved-from object kept a share in the link, its close would have ended it here.
    EXPECT_TRUE(reports.all().empty());
  }
  EXPECT_EQ(device.read_until("PAUSE\n"), "PAUSE\n");
  EXPECT_EQ(reports.all(), std::vector<std::string>{"ended"});
}

}  // namespace
}  // namespace zelk::serial
