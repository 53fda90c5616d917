/*
 * Adds paired Bluetooth adapters to the serial port listing, and names the Bluetooth availability
 * for the user interface. The serial ports come first and the adapters follow in the directory's
 * order.
 */
#include "main/connection/bluetooth_ports.hpp"

#include "serial/link_address.hpp"

namespace zelk {

Result<std::vector<serial::ReportedPort>> BluetoothPortEnumerator::enumerate() {
  auto reported = ports_.enumerate();
  std::vector<serial::ReportedPort> paired;
  for (const bluetooth::SerialDevice& device : directory_.list().devices) {
    serial::ReportedPort port{std::string(serial::kBluetoothScheme) + device.address, false,
                              device.name};
    port.bluetooth = true;
    paired.push_back(std::move(port));
  }
  // Serial ports that cannot be listed leave the paired adapters, as they do the simulator.
  if (!reported.ok()) {
    // The serial error is passed on just when there is no adapter to offer; otherwise the adapters
    // are returned as a success and the error is dropped.
    if (paired.empty()) return reported;
    return paired;
  }
  for (serial::ReportedPort& port : paired) reported.value().push_back(std::move(port));
  return reported;
}

const char* availability_name(bluetooth::Availability availability) {
  switch (availability) {
    case bluetooth::Availability::On:
      return "on";
    case bluetooth::Availability::Off:
      return "off";
    case bluetooth::Availability::Absent:
      break;
  }
  // Reached by Absent, and by a value outside the enumerators, so the function always returns a
  // string.
  return "unavailable";
}

}  // namespace zelk
