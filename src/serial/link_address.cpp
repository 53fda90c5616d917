/*
 * Turns the text of an adapter address into a LinkAddress and back into a short form for display.
 * parse_link_address picks the parser by scheme prefix, and text without a known scheme becomes a
 * serial port path. Only the form is checked; nothing is looked up or contacted.
 */
#include "serial/link_address.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zelk::serial {
namespace {

// The cast matters because the <cctype> functions are undefined for negative values, which a plain
// char above 127 may have.
bool is_host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  const auto* end = text.data() + text.size();
  if (text.empty() || text.size() > 5) return std::nullopt;
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // `stop != end` refuses trailing text such as "80x". Signs and blanks fail in from_chars itself,
  // and leading zeros pass within the five characters, so "00080" is 80.
  if (error != std::errc() || stop != end || value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Six pairs of hex digits split by colons.
bool is_device_address(std::string_view text) {
  if (text.size() != 17) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Colons belong at indexes 2, 5, 8, 11 and 14, hex digits everywhere else.
    const bool colon = i % 3 == 2;
    if (colon ? text[i] != ':' : std::isxdigit(static_cast<unsigned char>(text[i])) == 0) {
      return false;
    }
  }
  return true;
}

std::optional<LinkAddress> parse_bluetooth(std::string_view text) {
  LinkAddress address;
  address.kind = LinkAddress::Kind::Rfcomm;
  if (const auto slash = text.find('/'); slash != std::string_view::npos) {
    // parse_port already refuses 0 and an empty text, so a bare trailing slash fails the whole
    // address. Without a slash the channel keeps its default of 1.
    const auto channel = parse_port(text.substr(slash + 1));
    // RFCOMM numbers its channels 1 to 30.
    if (!channel || *channel > 30) return std::nullopt;
    address.channel = static_cast<std::uint8_t>(*channel);
    text = text.substr(0, slash);
  }
  if (!is_device_address(text)) return std::nullopt;
  address.device = std::string(text);
  // One spelling per device, so addresses typed in different case compare equal.
  std::transform(address.device.begin(), address.device.end(), address.device.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return address;
}

}  // namespace

std::string LinkAddress::shown() const {
  switch (kind) {
    case Kind::Tcp:
      // The brackets keep an IPv6 host's own colons apart from the one before the port, and
      // parse_tcp_address can read the result again.
      return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
             std::to_string(port);
    case Kind::Rfcomm:
      return device;
    case Kind::SerialPort:
      break;
  }
  return path;
}

std::optional<LinkAddress> parse_tcp_address(std::string_view text) {
  std::string_view host;
  std::string_view port;
  if (text.starts_with('[')) {
    const auto close = text.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    // For "[ab]:80" `close` is 3, which gives the host "ab" and the port "80".
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    const bool v6 = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
    });
    if (!v6) return std::nullopt;
  } else {
    // Splits at the last colon. Any earlier one stays in the host, where is_host_char refuses it,
    // so an IPv6 address is accepted in brackets only.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.empty() || host.size() > 253 || !std::all_of(host.begin(), host.end(), is_host_char)) {
      return std::nullopt;
    }
  }
  const auto number = parse_port(port);
  if (!number) return std::nullopt;
  LinkAddress address;
  address.kind = LinkAddress::Kind::Tcp;
  address.host = std::string(host);
  address.port = *number;
  return address;
}

std::optional<LinkAddress> parse_link_address(std::string_view text) {
  if (text.starts_with(kTcpScheme)) return parse_tcp_address(text.substr(kTcpScheme.size()));
  if (text.starts_with(kBluetoothScheme))
    return parse_bluetooth(text.substr(kBluetoothScheme.size()));
  LinkAddress address;
  address.path = std::string(text);
  return address;
}

}  // namespace zelk::serial
