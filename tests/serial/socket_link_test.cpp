/*
 * These tests take an adapter address from text to a live socket. Two tables check the pure steps,
 * parsing an address and turning a connect error number into text. The rest open real sockets: at
 * a port just closed, at a Bluetooth address, and at a TcpPeer run by the test itself. The last
 * test depends on its order of open, accept, exchange and end, because it compares the full list
 * of reports the link made.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "serial/link.hpp"
#include "serial/link_address.hpp"
#include "serial/socket_open.hpp"
#include "support/link_reports.hpp"
#include "support/tcp_peer.hpp"

namespace zelk::serial {
namespace {

using zelk::testing::TcpPeer;

TEST(LinkAddress, NamesAPortAnAdapterOnTheNetworkOrABluetoothChannel) {
  struct Case {
    const char* text;
    // An empty kind marks text that must be refused; shown is then not compared.
    std::optional<LinkAddress::Kind> kind;
    const char* shown;
  };
  using K = LinkAddress::Kind;
  // Ports 0 and 65536 lie just outside the accepted range of 1 to 65535. A Bluetooth address is
  // shown in upper case and without its channel, so "/3" leaves no trace in the shown text.
  const Case cases[] = {
      {"/dev/ttyUSB0", K::SerialPort, "/dev/ttyUSB0"},
      {"tcp://192.168.0.10:35000", K::Tcp, "192.168.0.10:35000"},
      {"tcp://obd-adapter.local:23", K::Tcp, "obd-adapter.local:23"},
      {"tcp://[fe80::1]:35000", K::Tcp, "[fe80::1]:35000"},
      {"bluetooth://00:1d:a5:68:98:8a", K::Rfcomm, "00:1D:A5:68:98:8A"},
      {"bluetooth://00:1D:A5:68:98:8A/3", K::Rfcomm, "00:1D:A5:68:98:8A"},
      {"tcp://192.168.0.10", std::nullopt, ""},
      {"tcp://192.168.0.10:0", std::nullopt, ""},
      {"tcp://192.168.0.10:65536", std::nullopt, ""},
      {"tcp://192.168.0.10:35000x", std::nullopt, ""},
      {"tcp://:35000", std::nullopt, ""},
      {"tcp://host name:35000", std::nullopt, ""},
      {"tcp://a;rm -rf:1", std::nullopt, ""},
      {"bluetooth://00:1D:A5:68:98", std::nullopt, ""},
      {"bluetooth://00:1D:A5:68:98:8A/31", std::nullopt, ""},
      {"bluetooth://00-1D-A5-68-98-8A", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto address = parse_link_address(c.text);
    // This assertion leaves the test on a mismatch, so past it both optionals are filled or both
    // are empty, and the dereferences below hold.
    ASSERT_EQ(address.has_value(), c.kind.has_value()) << c.text;
    if (!address) continue;
    EXPECT_EQ(address->kind, *c.kind) << c.text;
    EXPECT_EQ(address->shown(), c.shown) << c.text;
  }
  EXPECT_EQ(parse_link_address("tcp://192.168.0.10:35000")->port, 35000);
  // Without a "/n" suffix the channel is 1.
  EXPECT_EQ(parse_link_address("bluetooth://00:1D:A5:68:98:8A")->channel, 1);
  EXPECT_EQ(parse_link_address("bluetooth://00:1D:A5:68:98:8A/3")->channel, 3);
}

TEST(SocketOpen, AFailedConnectSaysWhatTheDriverCanDo) {
  struct Case {
    LinkAddress::Kind kind;
    int error;
    const char* text;
  };
  using K = LinkAddress::Kind;
  // The table borrows pointers into this string, so it has to outlive cases.
  const std::string no_answer =
      "No adapter answered at 192.168.0.10:35000. Join the adapter's Wi-Fi network, then connect.";
  // The kind matters as much as the number: ETIMEDOUT and ECONNREFUSED appear under both kinds
  // with different texts. EMFILE says nothing about the adapter, so it gets the general text with
  // the system's own message.
  const Case cases[] = {
      {K::Tcp, ETIMEDOUT, no_answer.c_str()},
      {K::Tcp, ECONNREFUSED, no_answer.c_str()},
      {K::Tcp, ENETUNREACH, no_answer.c_str()},
      {K::Tcp, EHOSTUNREACH, no_answer.c_str()},
      {K::Tcp, EMFILE, "Cannot connect to 192.168.0.10:35000: Too many open files"},
      {K::Rfcomm, EAFNOSUPPORT, "Bluetooth is not available on this computer"},
      {K::Rfcomm, ENETDOWN, "Bluetooth is off"},
      {K::Rfcomm, EHOSTDOWN, "The adapter did not answer. Is the ignition on?"},
      {K::Rfcomm, ETIMEDOUT, "The adapter did not answer. Is the ignition on?"},
      {K::Rfcomm, ECONNREFUSED, "The adapter did not answer. Is the ignition on?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(connect_failure_text(c.kind, "192.168.0.10:35000", c.error), c.text) << c.error;
  }
}

TEST(SocketOpen, NothingListeningAtTheAddressIsNoAnswer) {
  std::string address;
  {
    const TcpPeer gone;  // a port that was free a moment ago and is closed now
    address = gone.address();
  }
  const Result<Link> link =
      Link::open(address, LinkEvents{[](ReaderEventKind, const std::string&) {}, [] {}});
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(link.error(), "No adapter answered at " + address.substr(kTcpScheme.size()) +
                              ". Join the adapter's Wi-Fi network, then connect.");
  // With no port this fails as an address, and the text is quoted whole, scheme included.
  EXPECT_EQ(Link::open("tcp://nowhere", {}).error(), "Not an adapter address: tcp://nowhere");
}

// A Bluetooth address goes through the same opening as a network one: whatever this computer
// has, the driver reads one of the Bluetooth texts, never a raw error.
TEST(SocketOpen, ABluetoothAdapterOutOfReachOrAbsentSaysSo) {
  // The address is well formed, so the optional is dereferenced unchecked. Which of the three
  // texts comes back depends on the computer running the test.
  const Result<OpenPort> port = open_socket(*parse_link_address("bluetooth://00:00:00:00:00:01"),
                                            std::chrono::milliseconds(2000));
  ASSERT_FALSE(port.ok());
  EXPECT_TRUE(port.error() == kBluetoothUnavailableText || port.error() == kBluetoothOffText ||
              port.error() == kBluetoothNoAnswerText)
      << port.error();
}

using Reports = zelk::testing::LinkReports;

// The adapter's side going away, each way a socket can end: the link ends as an unplug does,
// and a write to a peer that has gone fails quietly instead of ending the process.
TEST(SocketLink, ATcpLinkCarriesLinesAndEndsAsAnUnplugWhenThePeerGoes) {
  enum class End { Close, Reset, CloseThenWrite };
  for (const End end : {End::Close, End::Reset, End::CloseThenWrite}) {
    TcpPeer peer;
    Reports reports;
    Result<Link> link = Link::open(peer.address(), reports.events());
    ASSERT_TRUE(link.ok()) << link.error();
    // One thread can play both sides because a TCP connect completes in the listening socket's
    // queue, before accept is called.
    peer.accept();
    ASSERT_TRUE(link.value().send("PING").ok());
    // send() adds the newline itself: "PING" arrives as "PING\n".
    EXPECT_EQ(peer.read_until("PING\n"), "PING\n");
    peer.write("{\"type\":\"hello\"}\r\n");
    // The "\r\n" is gone from the reported line. Waiting for it before ending the connection keeps
    // the line ahead of the error in the list below.
    ASSERT_TRUE(reports.wait_for("line:{\"type\":\"hello\"}"));
    if (end == End::Reset) {
      peer.reset();
    } else {
      peer.close();
    }
    if (end == End::CloseThenWrite) {
      // Written before the reader sees the end: the first write is taken, the next is refused.
      static_cast<void>(link.value().send("START"));
      static_cast<void>(link.value().send("PAUSE"));
    }
    // The whole list is compared, so a refused write must add no report of its own, and the error
    // must come once, before "ended".
    EXPECT_EQ(reports.until_ended(),
              (std::vector<std::string>{"line:{\"type\":\"hello\"}", "error:Device disconnected",
                                        "ended"}))
        << static_cast<int>(end);
  }
}

}  // namespace
}  // namespace zelk::serial
