#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zelk::serial {

// One entry of list_ports; field order is the JSON order.
struct Port {
  std::string path;
  std::string label;
  // The USB serial number, when the device reports one: it tells the same adapter apart when it
  // comes back under another path.
  std::optional<std::string> serial = std::nullopt;
};

// What the system reports about one port: the kind and, for USB, the product name (for the
// label) and the serial number (to know the adapter again).
struct ReportedPort {
  std::string path;
  bool usb = false;
  std::optional<std::string> product;
  std::optional<std::string> serial = std::nullopt;
  // A paired Bluetooth adapter at "bluetooth://ADDRESS", `product` its name.
  bool bluetooth = false;
};

// The system's port enumeration, behind a seam so tests can feed any listing.
class PortEnumerator {
 public:
  virtual ~PortEnumerator() = default;
  virtual Result<std::vector<ReportedPort>> enumerate() = 0;
};

// A failed enumeration as libserialport reported it with `code` (an sp_return). Only after
// SP_ERR_FAIL does the library hold the system's own message; the other codes have texts of
// their own.
Result<std::vector<ReportedPort>> enumeration_failure(int code);

// libserialport's enumeration, plus the Bluetooth serial ports bound by hand (/dev/rfcommN),
// which it does not report.
class SystemPortEnumerator final : public PortEnumerator {
 public:
  Result<std::vector<ReportedPort>> enumerate() override;
};

// The system's listing plus ports this process serves itself (the built-in simulator).
class ExtendedPortEnumerator final : public PortEnumerator {
 public:
  // Asked at every listing: a port that can be unplugged and come back answers nothing while
  // it is away.
  using PortSource = std::function<std::optional<ReportedPort>()>;

  explicit ExtendedPortEnumerator(PortEnumerator& system) : system_(system) {}
  void add(PortSource port) { extra_.push_back(std::move(port)); }
  Result<std::vector<ReportedPort>> enumerate() override;

 private:
  PortEnumerator& system_;
  std::vector<PortSource> extra_;
};

std::string port_label(const ReportedPort& port);

// Labels every reported port and sorts by path as byte strings, stably. A port whose path is
// not valid UTF-8 is left out.
Result<std::vector<Port>> list_ports(PortEnumerator& enumerator);

}  // namespace zelk::serial
