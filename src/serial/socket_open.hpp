#pragma once

#include <chrono>
#include <string>

#include "base/result.hpp"
#include "serial/link_address.hpp"
#include "serial/open.hpp"

namespace zelk::serial {

// How long a Wi-Fi adapter has to take the connection.
inline constexpr std::chrono::milliseconds kTcpConnectWait{5000};
// A Bluetooth page alone may take five seconds; the channel is opened after it.
inline constexpr std::chrono::milliseconds kRfcommConnectWait{10000};

// The failure of a connect to a Wi-Fi adapter at `shown` ("HOST:PORT") that nothing answered.
std::string no_wifi_answer_text(const std::string& shown);
inline constexpr const char* kBluetoothUnavailableText =
    "Bluetooth is not available on this computer";
inline constexpr const char* kBluetoothOffText = "Bluetooth is off";
inline constexpr const char* kBluetoothNoAnswerText =
    "The adapter did not answer. Is the ignition on?";

// What a failed connect's errno tells the driver, for a link of `kind` to `shown`.
std::string connect_failure_text(LinkAddress::Kind kind, const std::string& shown, int error);

// A connected, non-blocking stream socket to the adapter at `address` (Tcp or Rfcomm), handed
// to the reader as a port. Waits at most `wait` for the connection.
Result<OpenPort> open_socket(const LinkAddress& address, std::chrono::milliseconds wait);
Result<OpenPort> open_socket(const LinkAddress& address);

}  // namespace zelk::serial
