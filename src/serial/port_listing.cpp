#include "serial/port_listing.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <libserialport.h>

#include "base/utf8.hpp"
#include "serial/link_address.hpp"
#include "serial/rfcomm_ports.hpp"

namespace zelk::serial {
namespace {

const std::string_view kSeparator = " \u00b7 ";

constexpr const char* kEnumerationFailed = "Serial port enumeration failed";
// The system's own message ("No such file or directory") says nothing of what was tried.
constexpr std::string_view kCannotList = "Cannot list serial ports: ";

}  // namespace

Result<std::vector<ReportedPort>> enumeration_failure(int code) {
  using R = Result<std::vector<ReportedPort>>;
  switch (code) {
    case SP_ERR_FAIL: {
      char* message = sp_last_error_message();
      std::string text(kCannotList);
      text += message != nullptr ? message : kEnumerationFailed;
      sp_free_error_message(message);
      return R::failure(text, ErrorKind::System);
    }
    case SP_ERR_SUPP:
      return R::failure("Serial port enumeration is not supported on this system",
                        ErrorKind::Unsupported);
    case SP_ERR_MEM:
      return R::failure(std::string(kEnumerationFailed) + ": out of memory", ErrorKind::System);
    default:
      return R::failure(std::string(kEnumerationFailed) + ": invalid argument", ErrorKind::Caller);
  }
}

Result<std::vector<ReportedPort>> SystemPortEnumerator::enumerate() {
  struct sp_port** ports = nullptr;
  if (const sp_return code = sp_list_ports(&ports); code != SP_OK) return enumeration_failure(code);
  std::vector<ReportedPort> reported;
  for (struct sp_port** p = ports; *p != nullptr; ++p) {
    ReportedPort entry;
    const char* name = sp_get_port_name(*p);
    entry.path = name != nullptr ? name : "";
    entry.usb = sp_get_port_transport(*p) == SP_TRANSPORT_USB;
    if (entry.usb) {
      const char* product = sp_get_port_usb_product(*p);
      if (product != nullptr && *product != '\0') entry.product = product;
      const char* serial = sp_get_port_usb_serial(*p);
      if (serial != nullptr && *serial != '\0') entry.serial = serial;
    }
    reported.push_back(std::move(entry));
  }
  sp_free_port_list(ports);
  for (std::string& path : bound_rfcomm_ports("/dev")) {
    const bool listed = std::any_of(reported.begin(), reported.end(),
                                    [&path](const ReportedPort& p) { return p.path == path; });
    if (!listed) reported.push_back(ReportedPort{std::move(path), false, std::nullopt});
  }
  return reported;
}

Result<std::vector<ReportedPort>> ExtendedPortEnumerator::enumerate() {
  auto reported = system_.enumerate();
  std::vector<ReportedPort> extra;
  for (const PortSource& source : extra_) {
    if (std::optional<ReportedPort> port = source()) extra.push_back(std::move(*port));
  }
  // A system that cannot be listed (a sandbox without /sys) still has the ports this program
  // offers itself; only with none of those is the failure the whole answer.
  if (!reported.ok()) {
    if (extra.empty()) return reported;
    return extra;
  }
  for (ReportedPort& port : extra) reported.value().push_back(std::move(port));
  return reported;
}

std::string port_label(const ReportedPort& port) {
  if (port.bluetooth) {
    const std::string name =
        port.product && !port.product->empty() ? utf8_lossy(*port.product) : "Bluetooth serial";
    const std::string address = port.path.starts_with(kBluetoothScheme)
                                    ? port.path.substr(kBluetoothScheme.size())
                                    : port.path;
    return name + std::string(kSeparator) + "Bluetooth" + std::string(kSeparator) + address;
  }
  if (!port.usb) return port.path;
  // The product name comes from the device's own descriptor: shown, so made valid text.
  const std::string name = port.product ? utf8_lossy(*port.product) : std::string("USB serial");
  return name + std::string(kSeparator) + port.path;
}

Result<std::vector<Port>> list_ports(PortEnumerator& enumerator) {
  auto reported = enumerator.enumerate();
  if (!reported.ok()) {
    return Result<std::vector<Port>>::failure(reported.error(), reported.error_kind());
  }
  std::vector<Port> ports;
  ports.reserve(reported.value().size());
  for (const ReportedPort& entry : reported.value()) {
    // A path that is not UTF-8 can be neither sent to the window nor given back to open.
    if (!is_valid_utf8(entry.path)) continue;
    // A serial number is only compared, never shown: one that is not valid text is left out
    // rather than mended into something another adapter could match.
    std::optional<std::string> serial;
    if (entry.usb && entry.serial && is_valid_utf8(*entry.serial)) serial = entry.serial;
    ports.push_back(Port{entry.path, port_label(entry), std::move(serial)});
  }
  // std::string compares char_traits<char>, which orders bytes as unsigned char.
  std::stable_sort(ports.begin(), ports.end(),
                   [](const Port& a, const Port& b) { return a.path < b.path; });
  return ports;
}

}  // namespace zelk::serial
