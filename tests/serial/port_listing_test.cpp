/*
 * Tests how reported ports become the sorted, labelled list shown to a user, without depending on
 * the ports of the machine. A fake enumerator supplies fixed ports or a failure, and list_ports
 * filters, labels and sorts them. Further tests cover rfcomm devices found by scanning a folder,
 * the translation of library error codes, and extra ports joined to a system listing.
 */
#include "serial/port_listing.hpp"

#include <gtest/gtest.h>
#include <libserialport.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "serial/rfcomm_ports.hpp"

namespace zelk::serial {
namespace {

class FakeEnumerator : public PortEnumerator {
 public:
  explicit FakeEnumerator(Result<std::vector<ReportedPort>> listing)
      : listing_(std::move(listing)) {}
  // Returns a copy, so one fake can be listed repeatedly with the same outcome.
  Result<std::vector<ReportedPort>> enumerate() override { return listing_; }

 private:
  Result<std::vector<ReportedPort>> listing_;
};

// Reduces a successful listing to pairs of path and label, which compare in one step. Serial
// numbers are lost here and have their own test.
std::vector<std::pair<std::string, std::string>> listed(std::vector<ReportedPort> reported) {
  FakeEnumerator fake(std::move(reported));
  auto ports = list_ports(fake);
  EXPECT_TRUE(ports.ok());
  std::vector<std::pair<std::string, std::string>> out;
  for (const Port& p : ports.value()) out.emplace_back(p.path, p.label);
  return out;
}

TEST(PortLabels, FollowTheKindOfPort) {
  struct Case {
    ReportedPort port;
    std::string label;
  };
  // A USB port shows its product name, or "USB serial" without one, then a middle dot (the bytes
  // C2 B7) and the path. Other ports show the path alone, even when a product name was reported.
  const Case cases[] = {
      {{"/dev/cu.X", true, "Lomex OBD"}, "Lomex OBD \xC2\xB7 /dev/cu.X"},
      {{"/dev/ttyUSB0", true, std::nullopt}, "USB serial \xC2\xB7 /dev/ttyUSB0"},
      {{"/dev/rfcomm0", false, std::nullopt}, "/dev/rfcomm0"},
      {{"/dev/ttyS0", false, "ignored for non-USB"}, "/dev/ttyS0"},
  };
  for (const Case& c : cases) EXPECT_EQ(port_label(c.port), c.label) << c.port.path;
}

// rfcomm bind leaves a character device the serial-port library does not report.
TEST(RfcommPorts, OnlyCharacterDevicesNamedRfcommAndANumber) {
  // The process id keeps test runs at the same time out of each other's folder.
  const std::filesystem::path folder =
      ::testing::TempDir() + "zelk-rfcomm-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  for (const char* name : {"rfcomm0", "rfcomm12", "rfcommX", "rfcomm", "ttyrfcomm1"}) {
    // Making a real device node needs privileges. A link to /dev/null resolves to a character
    // device, so it passes for one and the names alone decide.
    std::filesystem::create_symlink("/dev/null", folder / name);
  }
  // The name fits but the file is a plain one, so it must be left out.
  std::ofstream(folder / "rfcomm3") << "a plain file";
  EXPECT_EQ(
      bound_rfcomm_ports(folder.string()),
      (std::vector<std::string>{(folder / "rfcomm0").string(), (folder / "rfcomm12").string()}));
  std::filesystem::remove_all(folder);
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(bound_rfcomm_ports(folder.string()).empty());
}

TEST(PortListing, SortsByPathBytesStably) {
  // The two /dev/cu.a entries differ only in their product name and must keep their reported
  // order. /dev/cu is a prefix of the others and comes first.
  const auto ports = listed({{"/dev/tty.a", true, "P"},
                             {"/dev/cu.b", false, std::nullopt},
                             {"/dev/cu.a", true, "P"},
                             {"/dev/cu.a", true, "second"},
                             {"/dev/cu", false, std::nullopt},
                             {"/dev/\xC3\xA9", false, std::nullopt},
                             {"/dev/z", false, std::nullopt}});
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/dev/cu", "/dev/cu"},
      {"/dev/cu.a", "P \xC2\xB7 /dev/cu.a"},
      {"/dev/cu.a", "second \xC2\xB7 /dev/cu.a"},
      {"/dev/cu.b", "/dev/cu.b"},
      {"/dev/tty.a", "P \xC2\xB7 /dev/tty.a"},
      {"/dev/z", "/dev/z"},
      {"/dev/\xC3\xA9", "/dev/\xC3\xA9"},  // bytes above 0x7F sort after ASCII
  };
  EXPECT_EQ(ports, expected);
}

TEST(PortListing, LeavesOutPathsThatAreNotUtf8AndMendsProductNames) {
  // A path is needed unchanged to open the port, so a damaged one drops the entry. A product name
  // is only shown, so its bad byte C3 becomes U+FFFD and the port stays.
  const auto ports = listed({{"/dev/tty\xFF", false, std::nullopt},
                             {"/dev/ttyUSB0", true, "Bad \xC3 name"},
                             {"/dev/\xC3\x28", true, "P"},
                             {"/dev/ttyS0", false, std::nullopt}});
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/dev/ttyS0", "/dev/ttyS0"},
      {"/dev/ttyUSB0", "Bad \xEF\xBF\xBD name \xC2\xB7 /dev/ttyUSB0"},
  };
  EXPECT_EQ(ports, expected);
}

// The serial number tells a returning adapter apart, so only one that the USB device itself
// reported, intact, is passed on.
TEST(PortListing, KeepsUsbSerialNumbersThatAreValidText) {
  struct Case {
    ReportedPort port;
    std::optional<std::string> serial;
  };
  // A damaged serial number is dropped, not mended as a product name is: two different damaged
  // numbers could be mended into the same text. The port itself stays in the list.
  const Case cases[] = {
      {{"/dev/ttyACM0", true, "Lomex OBD", "LMX0042"}, "LMX0042"},
      {{"/dev/ttyACM1", true, std::nullopt, "A\xC3\xA9"}, "A\xC3\xA9"},
      {{"/dev/ttyACM2", true, "Lomex OBD", std::nullopt}, std::nullopt},
      {{"/dev/ttyACM3", true, "Lomex OBD", "bad \xC3 serial"}, std::nullopt},
      {{"/dev/ttyS0", false, std::nullopt, "not a USB device"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each port is listed by itself, so index 0 is certain to be the one under test.
    FakeEnumerator fake(std::vector<ReportedPort>{c.port});
    const auto ports = list_ports(fake);
    ASSERT_TRUE(ports.ok());
    ASSERT_EQ(ports.value().size(), 1u);
    EXPECT_EQ(ports.value()[0].serial, c.serial) << c.port.path;
    EXPECT_EQ(ports.value()[0].label, port_label(c.port)) << c.port.path;
  }
}

TEST(PortListing, EmptySystemIsAnEmptyList) { EXPECT_TRUE(listed({}).empty()); }

// Only a failure of the system itself reads the library's last system message; the others say
// what they are, whatever errno happens to hold.
TEST(PortListing, EnumerationFailuresCarryTheirKind) {
  // The unknown code -99 is treated like an invalid argument, so a code outside the library's list
  // still gives a definite error.
  const struct {
    int code;
    ErrorKind kind;
    const char* text;  // nullptr: the system's own message
  } cases[] = {
      {SP_ERR_FAIL, ErrorKind::System, nullptr},
      {SP_ERR_SUPP, ErrorKind::Unsupported,
       "Serial port enumeration is not supported on this system"},
      {SP_ERR_MEM, ErrorKind::System, "Serial port enumeration failed: out of memory"},
      {SP_ERR_ARG, ErrorKind::Caller, "Serial port enumeration failed: invalid argument"},
      {-99, ErrorKind::Caller, "Serial port enumeration failed: invalid argument"},
  };
  for (const auto& c : cases) {
    // Set anew for every case, because the calls and checks between may change errno.
    errno = ENOTTY;  // what a stale system message would have said
    const auto failed = enumeration_failure(c.code);
    ASSERT_FALSE(failed.ok()) << c.code;
    EXPECT_EQ(failed.error_kind(), c.kind) << c.code;
    if (c.text != nullptr) {
      EXPECT_EQ(failed.error(), c.text);
    } else {
      // The system's text can vary, so only the prefix is fixed, and the length check proves that
      // some message follows it.
      EXPECT_EQ(failed.error().rfind("Cannot list serial ports: ", 0), 0u) << failed.error();
      EXPECT_GT(failed.error().size(), std::string_view("Cannot list serial ports: ").size());
    }
  }
}

// list_ports must hand on both the text and the kind, without wrapping them in words of its own.
TEST(PortListing, PassesTheLibraryErrorThrough) {
  FakeEnumerator fake(Result<std::vector<ReportedPort>>::failure("Enumeration failed: boom",
                                                                 ErrorKind::Unsupported));
  const auto ports = list_ports(fake);
  ASSERT_FALSE(ports.ok());
  EXPECT_EQ(ports.error(), "Enumeration failed: boom");
  EXPECT_EQ(ports.error_kind(), ErrorKind::Unsupported);
}

TEST(PortListing, ExtraPortsJoinTheSystemListingWhilePresent) {
  FakeEnumerator system(std::vector<ReportedPort>{{"/dev/ttyUSB0", true, std::nullopt}});
  ExtendedPortEnumerator extended(system);
  std::optional<ReportedPort> simulated = ReportedPort{"/dev/pts/7", true, "Simulated vehicle"};
  // The callback captures the optional by reference and is asked again at each listing. That is
  // how the reset below removes the port without a call to the enumerator.
  extended.add([&simulated] { return simulated; });
  const auto ports = list_ports(extended);
  ASSERT_TRUE(ports.ok());
  ASSERT_EQ(ports.value().size(), 2u);
  // The extra port is sorted in with the rest: /dev/pts/7 comes before /dev/ttyUSB0, although it
  // was added last.
  EXPECT_EQ(ports.value()[0].label, "Simulated vehicle \xC2\xB7 /dev/pts/7");

  simulated.reset();  // unplugged
  const auto without = list_ports(extended);
  ASSERT_TRUE(without.ok());
  ASSERT_EQ(without.value().size(), 1u);
  EXPECT_EQ(without.value()[0].path, "/dev/ttyUSB0");
}

TEST(PortListing, ExtraPortsAreOfferedWhenTheSystemCannotBeListed) {
  FakeEnumerator system(Result<std::vector<ReportedPort>>::failure(
      "Cannot list serial ports: No such file or directory", ErrorKind::System));
  ExtendedPortEnumerator extended(system);
  std::optional<ReportedPort> simulated = ReportedPort{"/dev/pts/7", true, "Simulated vehicle"};
  extended.add([&simulated] { return simulated; });
  const auto ports = list_ports(extended);
  // One available extra port is enough to turn the system's failure into a successful listing.
  ASSERT_TRUE(ports.ok()) << ports.error();
  ASSERT_EQ(ports.value().size(), 1u);
  EXPECT_EQ(ports.value()[0].label, "Simulated vehicle \xC2\xB7 /dev/pts/7");

  // With no extra port left, the original failure must show again instead of an empty list, which
  // would claim that no ports exist.
  simulated.reset();
  const auto none = list_ports(extended);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Cannot list serial ports: No such file or directory");
}

}  // namespace
}  // namespace zelk::serial
