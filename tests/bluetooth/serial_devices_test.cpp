#include "bluetooth/serial_devices.hpp"

#include <gtest/gtest.h>

#include "support/mock_bluez.hpp"

namespace zelk::bluetooth {
namespace {

using zelk::testing::MockBluez;

constexpr const char* kAdapter = "00:1D:A5:68:98:8A";

// Paired, offering the serial port: the one adapter the picker lists. A phone (paired, no serial
// port) and an adapter never paired stay out.
TEST(BluezDirectory, ListsOnlyPairedDevicesThatOfferTheSerialPort) {
  MockBluez bluez;
  bluez.add_controller("hci0");
  bluez.add_device("hci0", kAdapter, "OBDII");
  bluez.pair("hci0", kAdapter);
  bluez.offer("hci0", kAdapter, {"00001101-0000-1000-8000-00805F9B34FB"});
  bluez.add_device("hci0", "11:22:33:44:55:66", "Phone");
  bluez.pair("hci0", "11:22:33:44:55:66");
  bluez.add_device("hci0", "22:33:44:55:66:77", "Stranger");
  bluez.offer("hci0", "22:33:44:55:66:77", {kSerialPortProfile});

  Listing listing = list_bluez(bluez.address());
  EXPECT_EQ(listing.availability, Availability::On);
  ASSERT_EQ(listing.devices.size(), 1U);
  EXPECT_EQ(listing.devices[0].address, kAdapter);
  EXPECT_EQ(listing.devices[0].name, "OBDII");

  // A controller switched off: Bluetooth is off, and nothing can be reached through it.
  bluez.power("hci0", false);
  listing = list_bluez(bluez.address());
  EXPECT_EQ(listing.availability, Availability::Off);
  EXPECT_TRUE(listing.devices.empty());
}

TEST(BluezDirectory, NoControllerNoBluezOrNoBusIsAbsent) {
  MockBluez bluez;
  EXPECT_EQ(list_bluez(bluez.address()).availability, Availability::Absent);
  EXPECT_EQ(list_bluez("unix:path=/nonexistent/zelk-no-bus").availability, Availability::Absent);
  EXPECT_EQ(list_bluez("not an address").availability, Availability::Absent);
}

}  // namespace
}  // namespace zelk::bluetooth
