// The serial line log as the reader thread feeds it: what the user interface receives as
// "line" events is exactly what the log holds, across disconnects and reconnects.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "main/commands.hpp"
#include "main/file_test_support.hpp"
#include "main/files/documents_folder.hpp"
#include "support/fixed_documents_folder.hpp"
#include "support/pty_device.hpp"
#include "support/recording_sink.hpp"

namespace zelk {
namespace {

using file_testing::read_file;
using file_testing::TempDir;
using testing::Emitted;
using testing::FixedDocumentsFolder;
using testing::PtyDevice;
using testing::RecordingSink;

class TwoPorts final : public serial::PortEnumerator {
 public:
  TwoPorts(std::string first, std::string second) : paths_{std::move(first), std::move(second)} {}
  Result<std::vector<serial::ReportedPort>> enumerate() override {
    return std::vector<serial::ReportedPort>{{paths_[0], true, std::nullopt},
                                             {paths_[1], true, std::nullopt}};
  }

 private:
  std::string paths_[2];
};

class SerialLogFromReader : public ::testing::Test {
 protected:
  SerialLogFromReader() { EXPECT_TRUE(install_commands(router_, states_, app_).ok()); }

  CallOutcome call(const std::string& name, const std::string& args = "{}") {
    return *router_.call(name, args);
  }
  // The device plays the interface with bare text lines, so it is named rather than detected.
  void connect(const PtyDevice& device, std::uint32_t generation) {
    ASSERT_TRUE(call("connect_serial",
                     nlohmann::json{
                         {"path", device.path()}, {"connection", generation}, {"kind", "interface"}}
                         .dump())
                    .ok);
  }
  // Lines delivered to the user interface so far, in order.
  std::vector<std::string> lines() const {
    std::vector<std::string> lines;
    for (const auto& seen : sink_.serial_events()) {
      if (seen.kind == "line") lines.push_back(seen.line);
    }
    return lines;
  }
  bool wait_for_line(const std::string& text) {
    return sink_.wait_for([&text](const std::vector<Emitted>& all) {
      return !all.empty() && all.back().name == "serial-event" &&
             nlohmann::json::parse(all.back().payload)["line"] == text;
    });
  }

  TempDir tmp_;
  PtyDevice device_;
  PtyDevice replugged_;  // the reconnect goes to another port, so no byte can carry over
  TwoPorts ports_{device_.path(), replugged_.path()};
  RecordingSink sink_;
  FixedDocumentsFolder documents_{tmp_.path()};
  AppHandle app_{sink_, ports_, documents_};
  AppStates states_;  // after the sink: reader threads are joined before it goes
  Router router_;
};

TEST_F(SerialLogFromReader, LogHoldsExactlyTheForwardedLinesAcrossReconnects) {
  const CallOutcome started = call("start_serial_log");
  ASSERT_TRUE(started.ok) << started.body;
  const std::string path = nlohmann::json::parse(started.body).get<std::string>();
  EXPECT_EQ(read_file(path), "");  // no port open yet: an empty file

  connect(device_, 1);
  device_.read_until("PING\n");
  const std::string longest(4096, 'k');
  const std::string too_long(4097, 'd');
  device_.write("abc\r\n");          // CR LF: logged as abc and one LF
  device_.write("\n\r\r\n");         // empty lines: neither forwarded nor logged
  device_.write(too_long + "\n");    // over-long: neither forwarded nor logged
  device_.write("in\rside\r\r\n");   // only trailing CRs go
  device_.write("bad \xff byte\n");  // invalid UTF-8 arrives and is logged as U+FFFD
  device_.write(longest + "\nfirst-end\n");
  ASSERT_TRUE(wait_for_line("first-end"));
  device_.write("no line feed yet");  // never completed: never delivered, never logged
  ASSERT_TRUE(call("disconnect_serial").ok);

  connect(replugged_, 2);
  replugged_.read_until("PING\n");
  replugged_.write("second connection\n");
  ASSERT_TRUE(wait_for_line("second connection"));
  ASSERT_TRUE(call("disconnect_serial").ok);
  ASSERT_TRUE(call("stop_serial_log").ok);

  const std::vector<std::string> expected = {"abc",   "in\rside",  "bad \xEF\xBF\xBD byte",
                                             longest, "first-end", "second connection"};
  EXPECT_EQ(lines(), expected);
  std::string logged;
  for (const std::string& line : expected) logged += line + "\n";
  EXPECT_EQ(read_file(path), logged);
}

}  // namespace
}  // namespace zelk
