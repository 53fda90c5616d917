/*
 * Runs the connection commands through the real router, with pseudo-terminals or a TCP peer as the
 * device and a recording sink as the window. A typical test lists a port, connects, and then
 * compares the command's outcome, the bytes the device received and the events the sink recorded.
 * Lines arrive on a reader thread, so tests wait on the sink before they read its events; a
 * disconnect has emitted its closing event by the time it returns. The last test adds the line log
 * and makes its writes fail.
 */
#include "main/connection/serial_commands.hpp"

#include <sys/resource.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/commands.hpp"
#include "main/files/documents_folder.hpp"
#include "serial/open.hpp"
#include "support/fixed_documents_folder.hpp"
#include "support/pty_device.hpp"
#include "support/recording_sink.hpp"
#include "support/tcp_peer.hpp"

namespace zelk {
namespace {

using testing::Emitted;
using testing::FixedDocumentsFolder;
using testing::PtyDevice;
using testing::RecordingSink;
using testing::Seen;

// Builds its records anew on every call, so a path added after the app was wired up is found by
// the next connect.
class ListedPorts final : public serial::PortEnumerator {
 public:
  void list(std::string path) { paths_.push_back(std::move(path)); }
  Result<std::vector<serial::ReportedPort>> enumerate() override {
    std::vector<serial::ReportedPort> reported;
    for (const std::string& path : paths_) reported.push_back({path, true, std::nullopt});
    return reported;
  }

 private:
  std::vector<std::string> paths_;
};

// The backend as the window sees it: the real router and states, a fake port listing.
class SerialCommands : public ::testing::Test {
 protected:
  SerialCommands() { EXPECT_TRUE(install_commands(router_, states_, app_).ok()); }

  CallOutcome call(const std::string& name, const std::string& args = "{}") {
    return *router_.call(name, args);
  }
  // The generation comes back as the connection number in the link's events, which tells an old
  // link's events from a new one's.
  CallOutcome connect(const std::string& path, std::uint32_t generation) {
    return call("connect_serial",
                nlohmann::json{{"path", path}, {"connection", generation}}.dump());
  }
  CallOutcome send(const std::string& command) {
    return call("send_command", nlohmann::json{{"command", command}}.dump());
  }

  PtyDevice device_;
  ListedPorts ports_;
  RecordingSink sink_;
  FixedDocumentsFolder documents_{std::nullopt};
  AppHandle app_{sink_, ports_, documents_};
  AppStates states_;  // after the sink: reader threads are joined before it goes
  Router router_;
};

// Compares the whole body. A command with nothing to return settles with the JSON text null, while
// a failure's body is the bare message.
bool settled_with(const CallOutcome& outcome, bool ok, const std::string& body) {
  return outcome.ok == ok && outcome.body == body;
}

class FixedListing final : public serial::PortEnumerator {
 public:
  explicit FixedListing(std::vector<serial::ReportedPort> ports) : ports_(std::move(ports)) {}
  Result<std::vector<serial::ReportedPort>> enumerate() override { return ports_; }

 private:
  std::vector<serial::ReportedPort> ports_;
};

// Each entry keeps its path and label; a serial number is added only where the device gave one.
TEST(ListPorts, AddsTheSerialNumberOnlyWhereTheDeviceReportsOne) {
  // The listing is not in path order, but the answer is: ttyACM0, ttyS0, ttyUSB0. A port without a
  // name is labelled "USB serial" and its path when the flag is true, and with the bare path when
  // it is false.
  FixedListing listing({{"/dev/ttyACM0", true, "Lomex OBD", "LMX0042"},
                        {"/dev/ttyUSB0", true, std::nullopt, std::nullopt},
                        {"/dev/ttyS0", false, std::nullopt, std::nullopt}});
  RecordingSink sink;
  FixedDocumentsFolder documents{std::nullopt};
  AppHandle app{sink, listing, documents};
  AppStates states;
  Router router;
  ASSERT_TRUE(install_commands(router, states, app).ok());
  const CallOutcome listed = *router.call("list_ports", "{}");
  ASSERT_TRUE(listed.ok) << listed.body;
  EXPECT_EQ(nlohmann::json::parse(listed.body), nlohmann::json::parse(R"([
              {"path": "/dev/ttyACM0", "label": "Lomex OBD \u00b7 /dev/ttyACM0", "serial": "LMX0042"},
              {"path": "/dev/ttyS0", "label": "/dev/ttyS0"},
              {"path": "/dev/ttyUSB0", "label": "USB serial \u00b7 /dev/ttyUSB0"}
            ])"));
}

TEST_F(SerialCommands, ConnectPingsFirstAndDisconnectPausesThenCloses) {
  ports_.list(device_.path());
  EXPECT_TRUE(settled_with(connect(device_.path(), 7), true, "null"));
  EXPECT_EQ(device_.read_until("PING\n"), "PING\n");
  // CR LF ends one line and the lone LF after it an empty one, which yields no event, so only
  // "line" and "closed" are recorded.
  device_.write("{\"type\":\"hello\"}\r\n\n");
  ASSERT_TRUE(sink_.wait_for_serial_event("line"));

  EXPECT_TRUE(settled_with(call("disconnect_serial"), true, "null"));
  // read_until gives back all the text received so far, not only the new part, so PING stands in
  // front of PAUSE again.
  EXPECT_EQ(device_.read_until("PAUSE\n"), "PING\nPAUSE\n");
  EXPECT_EQ(sink_.serial_events(),
            (std::vector<Seen>{{7, "line", "{\"type\":\"hello\"}"}, {7, "closed", ""}}));
  EXPECT_EQ(sink_.emitted().back().payload, R"({"connection":7,"kind":"closed","line":""})");
  // A page that has stopped taking events may miss a line, never the end of the link.
  EXPECT_EQ(sink_.emitted().front().delivery, Delivery::Droppable);
  EXPECT_EQ(sink_.emitted().back().delivery, Delivery::Required);

  EXPECT_TRUE(settled_with(call("disconnect_serial"), true, "null"));
  EXPECT_EQ(sink_.count(), 2u) << "a second disconnect does nothing";
}

TEST_F(SerialCommands, ConnectFailuresSayWhetherTheCallerOrTheSystemFailed) {
  ports_.list("/dev/zelk-listed-but-gone");
  const struct {
    const char* path;
    ErrorKind kind;
  } cases[] = {
      {"/dev/zelk-never-listed", ErrorKind::Caller},
      {"/dev/zelk-listed-but-gone", ErrorKind::System},
  };
  for (const auto& c : cases) {
    // Called directly because the Status tells the error kind. The first path fails the check
    // against the listing; the second passes it and fails on opening.
    const Status connected = connect_serial(states_, app_, c.path, 1);
    ASSERT_FALSE(connected.ok()) << c.path;
    EXPECT_EQ(connected.error_kind(), c.kind) << connected.error();
  }
  const Status unsupported = send_command(states_.serial, "start");
  EXPECT_EQ(unsupported.error_kind(), ErrorKind::Caller);
}

TEST_F(SerialCommands, UnpluggedLinkStaysDeadUntilDisconnect) {
  ports_.list(device_.path());
  ASSERT_TRUE(connect(device_.path(), 3).ok);
  device_.read_until("PING\n");
  device_.hang_up();
  ASSERT_TRUE(sink_.wait_for_serial_event("closed"));

  const std::vector<Seen> seen = sink_.serial_events();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].connection, 3u);
  EXPECT_EQ(seen[0].kind, "error");
  // A hang-up can show itself as an end of input or as a failed read, so both texts are accepted.
  EXPECT_TRUE(seen[0].line == "Device disconnected" ||
              seen[0].line.rfind("Serial read failed: ", 0) == 0)
      << seen[0].line;
  EXPECT_EQ(seen[1], (Seen{3, "closed", ""}));
  for (const Emitted& e : sink_.emitted()) EXPECT_EQ(e.delivery, Delivery::Required) << e.payload;

  // The dead link stays in the state after its reader has ended, so even a valid command fails on
  // its channel. The disconnect clears it, and the next send finds no link at all.
  EXPECT_TRUE(settled_with(send("START"), false, "sending on a closed channel"));
  EXPECT_TRUE(settled_with(send("PAUSE"), false, "sending on a closed channel"));
  EXPECT_TRUE(settled_with(call("disconnect_serial"), true, "null"));
  EXPECT_TRUE(settled_with(send("START"), false, "Not connected"));
  EXPECT_EQ(sink_.count(), 2u);
}

TEST_F(SerialCommands, ReconnectClosesTheOldLinkFirst) {
  PtyDevice second;
  ports_.list(device_.path());
  ports_.list(second.path());
  ASSERT_TRUE(connect(device_.path(), 1).ok);
  device_.read_until("PING\n");

  ASSERT_TRUE(connect(second.path(), 2).ok);
  // The old reader has written PAUSE and said "closed" before the new port was even opened.
  EXPECT_EQ(sink_.serial_events(), (std::vector<Seen>{{1, "closed", ""}}));
  EXPECT_EQ(device_.read_until("PAUSE\n"), "PING\nPAUSE\n");
  EXPECT_EQ(second.read_until("PING\n"), "PING\n");

  second.write("{\"type\":\"status\"}\n");
  ASSERT_TRUE(sink_.wait_for_serial_event("line"));
  EXPECT_EQ(sink_.serial_events(),
            (std::vector<Seen>{{1, "closed", ""}, {2, "line", "{\"type\":\"status\"}"}}));

  // Connecting to the port already in use closes it first, with PAUSE, and then opens it and sends
  // PING again. A port that is still held could not be opened.
  ASSERT_TRUE(connect(second.path(), 2).ok) << "the same generation is accepted again";
  EXPECT_EQ(second.read_until("PING\nPAUSE\nPING\n"), "PING\nPAUSE\nPING\n");
}

TEST_F(SerialCommands, PathsNotListedAreRefusedWithoutOpening) {
  PtyDevice unlisted;
  ports_.list(device_.path());
  ASSERT_TRUE(connect(device_.path(), 1).ok);
  device_.read_until("PING\n");

  // Paths are matched as exact text. Replacing the five characters of "/dev/" with "/dev//" still
  // names the same device, yet it is refused.
  const std::string refused[] = {
      unlisted.path(),
      "/dev//" + device_.path().substr(5),  // the listed device under another spelling
      device_.path() + " ",
      "",
  };
  for (const std::string& path : refused) {
    EXPECT_TRUE(settled_with(connect(path, 2), false,
                             "Serial port is no longer available; refresh the list"))
        << path;
  }
  // The open link was closed by the first attempt; the unlisted port was never configured.
  EXPECT_EQ(device_.read_until("PAUSE\n"), "PING\nPAUSE\n");
  // Four refused attempts give one "closed", because after the first there is no link left to
  // close.
  EXPECT_EQ(sink_.serial_events(), (std::vector<Seen>{{1, "closed", ""}}));
  EXPECT_TRUE(settled_with(send("START"), false, "Not connected"));
  termios untouched{};
  ASSERT_EQ(::tcgetattr(unlisted.slave(), &untouched), 0);
  // A new pseudo-terminal starts in canonical mode, which opening it as a serial port would switch
  // off, so the flag shows that the port was left alone.
  EXPECT_NE(untouched.c_lflag & ICANON, 0u);
}

// A Wi-Fi adapter is in no port list: its address is tried as it stands, and one that does not
// parse is the caller's mistake.
TEST_F(SerialCommands, AnAdapterOnTheNetworkIsReachedByItsAddressAlone) {
  testing::TcpPeer adapter;
  // No port is listed here. The connect succeeds before accept() is called, because the system
  // completes a TCP connection while it waits in the listener's queue.
  EXPECT_TRUE(settled_with(connect(adapter.address(), 3), true, "null"));
  adapter.accept();
  EXPECT_EQ(adapter.read_until("PING\n"), "PING\n");
  adapter.write("{\"type\":\"hello\"}\r\n");
  ASSERT_TRUE(sink_.wait_for_serial_event("line"));
  adapter.close();
  ASSERT_TRUE(sink_.wait_for_serial_event("closed"));
  EXPECT_EQ(sink_.serial_events(), (std::vector<Seen>{{3, "line", "{\"type\":\"hello\"}"},
                                                      {3, "error", "Device disconnected"},
                                                      {3, "closed", ""}}));

  // This address has no port number, so it does not parse, and the error quotes it whole.
  const Status refused = connect_serial(states_, app_, "tcp://192.168.0.10", 4);
  EXPECT_EQ(refused.error(), "Not an adapter address: tcp://192.168.0.10");
  EXPECT_EQ(refused.error_kind(), ErrorKind::Caller);
}

TEST_F(SerialCommands, PortHeldElsewhereCannotOpen) {
  ports_.list(device_.path());
  // Has to stay in scope until the connect has been tried, since it is what keeps the port taken.
  const Result<serial::OpenPort> holder = serial::open(device_.path());
  ASSERT_TRUE(holder.ok());
  const CallOutcome outcome = connect(device_.path(), 1);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.body.rfind("Cannot open " + device_.path() + ": ", 0), 0u) << outcome.body;
  EXPECT_TRUE(settled_with(send("START"), false, "Not connected"));
  EXPECT_EQ(sink_.count(), 0u);
}

TEST_F(SerialCommands, AnUnknownKindOfInterfaceIsRefusedBeforeThePortOpens) {
  ports_.list(device_.path());
  // Each kind is a piece of JSON, with its own quotes if it is a string, so a number and null can
  // be tried too. Leaving the key out, as connect() does, is accepted.
  for (const char* kind : {R"("obdlink")", R"("ELM327")", "3", "null"}) {
    const CallOutcome outcome =
        call("connect_serial",
             R"({"path":")" + device_.path() + R"(","connection":1,"kind":)" + kind + "}");
    EXPECT_TRUE(settled_with(outcome, false, kUnknownLinkKindText)) << kind;
  }
  EXPECT_EQ(sink_.count(), 0u);
}

TEST_F(SerialCommands, CommandTextIsCheckedBeforeTheLink) {
  struct Case {
    const char* command;
    bool connected;
    const char* error;  // nullptr: queued
  };
  // Rows without a link come first, because the loop connects once and never disconnects. "start"
  // gives the same error with and without a link, so the text is checked first. The MASK row with
  // 21 digits has 11 + 21 = 32 bytes, one over the limit of 31.
  const Case cases[] = {
      {"START", false, "Not connected"},
      {"start", false, "Unsupported command"},
      {"MASK 7E8 0", false, "Unsupported command"},
      {"start", true, "Unsupported command"},
      {"START ", true, "Unsupported command"},
      {"MASK 7E8 0 000000000000000000042", true, "Unsupported command"},
      {"START", true, nullptr},
      {"MASK 7e8 0 +01572864", true, nullptr},
      {"RECORD", true, nullptr},
  };
  ports_.list(device_.path());
  std::string expected_on_wire = "PING\n";
  bool connected = false;
  for (const Case& c : cases) {
    if (c.connected && !connected) {
      ASSERT_TRUE(connect(device_.path(), 1).ok);
      connected = true;
    }
    const CallOutcome outcome = send(c.command);
    if (c.error == nullptr) {
      EXPECT_TRUE(settled_with(outcome, true, "null")) << c.command << ": " << outcome.body;
      // Accepted text goes out as typed plus a line feed: "MASK 7e8 0 +01572864" keeps its lower
      // case, plus sign and leading zero.
      expected_on_wire += std::string(c.command) + "\n";
    } else {
      EXPECT_TRUE(settled_with(outcome, false, c.error)) << c.command << ": " << outcome.body;
    }
  }
  EXPECT_EQ(device_.read_until("RECORD\n"), expected_on_wire);
}

// A full disk: the file size limit makes the next log write fail (SIGXFSZ ignored).
class FileSizeLimit {
 public:
  FileSizeLimit() {
    // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG instead.
    previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit tight = previous_;
    // The limit holds for the whole process but only stops regular files from growing, so the
    // pseudo-terminal still works. The hard limit is left alone, which lets the destructor raise
    // the soft one again.
    tight.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &tight);
  }
  // The limit goes back before the signal handling, so no write can meet the limit while the
  // default action is in force.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_signal_);
  }

 private:
  rlimit previous_{};
  void (*previous_signal_)(int) = SIG_DFL;
};

TEST(SerialLineLog, FailedLogWriteIsReportedOnceAndLinesKeepFlowing) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("zelk-serial-log-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  PtyDevice device;
  ListedPorts ports;
  ports.list(device.path());
  RecordingSink sink;
  FixedDocumentsFolder documents(folder);
  AppHandle app{sink, ports, documents};
  {
    // The block destroys the states, and with them the reader, before the folder is removed and
    // while the sink still exists.
    AppStates states;
    Router router;
    ASSERT_TRUE(install_commands(router, states, app).ok());
    const CallOutcome started = *router.call("start_serial_log", "{}");
    ASSERT_TRUE(started.ok) << started.body;
    ASSERT_TRUE(router
                    .call("connect_serial", R"({"path":")" + device.path() +
                                                R"(","connection":5,"kind":"interface"})")
                    ->ok);
    device.read_until("PING\n");

    device.write("kept\r\n");
    // A line is logged before its event goes out, so once this returns "kept" is in the file and
    // the limit can fall.
    ASSERT_TRUE(sink.wait_for_serial_event("line"));
    {
      FileSizeLimit full_disk;
      device.write("lost\nafter\n");
      // The limit must hold until both lines are handled. The four events are "kept", the log
      // error, "lost" and "after"; a second error would make five.
      ASSERT_TRUE(sink.wait_for([](const std::vector<Emitted>& all) { return all.size() >= 4; }));
    }
    const std::vector<Emitted> emitted = sink.emitted();
    ASSERT_EQ(emitted.size(), 4u);
    // The error comes ahead of "lost", the line whose write failed.
    EXPECT_EQ(emitted[1].name, "serial-log-error");
    EXPECT_EQ(emitted[1].delivery, Delivery::Required);
    EXPECT_EQ(emitted[1].payload.rfind("\"File logging stopped: ", 0), 0u) << emitted[1].payload;
    EXPECT_EQ(sink.serial_events(),
              (std::vector<Seen>{{5, "line", "kept"}, {5, "line", "lost"}, {5, "line", "after"}}));

    const std::string path = nlohmann::json::parse(started.body).get<std::string>();
    std::ifstream log(path);
    std::stringstream contents;
    contents << log.rdbuf();
    EXPECT_EQ(contents.str(), "kept\n");
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zelk
