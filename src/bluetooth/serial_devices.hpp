#pragma once

#include <string>
#include <vector>

namespace zelk::bluetooth {

// The Serial Port Profile, which Bluetooth ELM327 adapters offer.
inline constexpr const char* kSerialPortProfile = "00001101-0000-1000-8000-00805f9b34fb";

// How this computer's Bluetooth stands: a controller switched on, only controllers switched off,
// or none at all (no controller, no BlueZ, no system bus).
enum class Availability { On, Off, Absent };

// A paired device that offers the Serial Port Profile.
struct SerialDevice {
  std::string address;  // "00:1D:A5:68:98:8A"
  std::string name;     // its alias, else its own name; empty when it has neither
};

struct Listing {
  Availability availability = Availability::Absent;
  std::vector<SerialDevice> devices;  // only while a controller is on
};

// Where the paired devices come from, behind a seam so tests can feed any listing.
class Directory {
 public:
  virtual ~Directory() = default;
  virtual Listing list() = 0;
};

// BlueZ on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set): a fresh connection for each
// listing, so a bus that comes or goes is seen the next time. Never fails: what cannot be asked
// is Absent.
class BluezDirectory final : public Directory {
 public:
  Listing list() override;
};

// BlueZ's paired serial devices on the bus at `bus_address`, in BlueZ's order.
Listing list_bluez(const std::string& bus_address);

}  // namespace zelk::bluetooth
