#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::serial {

// Where a link goes: a serial port by its device path, an adapter on the network
// ("tcp://HOST:PORT") or a Bluetooth adapter's serial channel
// ("bluetooth://AA:BB:CC:DD:EE:FF", optionally "/CHANNEL").
struct LinkAddress {
  enum class Kind { SerialPort, Tcp, Rfcomm };
  Kind kind = Kind::SerialPort;
  std::string path;          // SerialPort: the device path
  std::string host;          // Tcp: the host name or address (IPv6 without brackets)
  std::uint16_t port = 0;    // Tcp
  std::string device;        // Rfcomm: the device address, upper case
  std::uint8_t channel = 1;  // Rfcomm: most adapters offer their serial port on channel 1

  bool is_socket() const { return kind != Kind::SerialPort; }
  // "HOST:PORT", the device address, or the path: how the driver names the adapter.
  std::string shown() const;
};

inline constexpr std::string_view kTcpScheme = "tcp://";
inline constexpr std::string_view kBluetoothScheme = "bluetooth://";

// "HOST:PORT" with a port of 1 to 65535 ("[v6]:PORT" for an IPv6 address); nothing otherwise.
std::optional<LinkAddress> parse_tcp_address(std::string_view text);

// The address `text` names: a scheme above, else a serial port path. Nothing for a scheme whose
// address does not parse.
std::optional<LinkAddress> parse_link_address(std::string_view text);

}  // namespace zelk::serial
