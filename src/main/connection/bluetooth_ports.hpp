#pragma once

#include "bluetooth/serial_devices.hpp"
#include "serial/port_listing.hpp"

namespace zelk {

// The ports of `ports` and, beside them, the paired Bluetooth serial adapters `directory`
// knows, each at "bluetooth://ADDRESS".
class BluetoothPortEnumerator final : public serial::PortEnumerator {
 public:
  BluetoothPortEnumerator(serial::PortEnumerator& ports, bluetooth::Directory& directory)
      : ports_(ports), directory_(directory) {}
  Result<std::vector<serial::ReportedPort>> enumerate() override;

 private:
  serial::PortEnumerator& ports_;
  bluetooth::Directory& directory_;
};

// What the picker says of Bluetooth: "on", "off" or "unavailable".
const char* availability_name(bluetooth::Availability availability);

}  // namespace zelk
