#pragma once

#include <string>
#include <vector>

namespace zelk::serial {

// The character devices named rfcommN in `folder` ("/dev"), sorted: Bluetooth serial ports
// bound by hand (rfcomm bind), which the serial-port library does not report.
std::vector<std::string> bound_rfcomm_ports(const std::string& folder);

}  // namespace zelk::serial
