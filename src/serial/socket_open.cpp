#include "serial/socket_open.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/broken_pipe.hpp"
#include "base/errno_text.hpp"

namespace zelk::serial {
namespace {

// The kernel's Bluetooth socket interface, declared here so the build needs no Bluetooth
// headers: the family, the serial-channel protocol and its address.
constexpr int kBluetoothFamily = 31;  // AF_BLUETOOTH
constexpr int kRfcommProtocol = 3;    // BTPROTO_RFCOMM
struct RfcommAddress {
  sa_family_t family;
  std::array<std::uint8_t, 6> device;  // least significant byte first
  std::uint8_t channel;
};

// "AA:BB:CC:DD:EE:FF" as the kernel orders it: last byte first.
std::array<std::uint8_t, 6> device_bytes(const std::string& text) {
  std::array<std::uint8_t, 6> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[bytes.size() - 1 - i] =
        static_cast<std::uint8_t>(std::stoul(text.substr(i * 3, 2), nullptr, 16));
  }
  return bytes;
}

// Waits for a non-blocking connect to finish; its errno, ETIMEDOUT when `wait` passed.
int finish_connect(int fd, std::chrono::milliseconds wait) {
  pollfd done{fd, POLLOUT, 0};
  int polled = 0;
  do {
    polled = ::poll(&done, 1, static_cast<int>(wait.count()));
  } while (polled < 0 && errno == EINTR);
  if (polled < 0) return errno;
  if (polled == 0) return ETIMEDOUT;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

int connect_within(int fd, const sockaddr* address, socklen_t size,
                   std::chrono::milliseconds wait) {
  if (::connect(fd, address, size) == 0) return 0;
  if (errno != EINPROGRESS && errno != EAGAIN) return errno;
  return finish_connect(fd, wait);
}

Result<OpenPort> failed(const LinkAddress& address, int error) {
  return Result<OpenPort>::failure(connect_failure_text(address.kind, address.shown(), error),
                                   ErrorKind::System);
}

Result<OpenPort> open_tcp(const LinkAddress& address, std::chrono::milliseconds wait) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(address.port);
  // A name that does not resolve is a network this computer is not on.
  if (::getaddrinfo(address.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    return failed(address, EHOSTUNREACH);
  }
  int error = EHOSTUNREACH;
  Result<OpenPort> result = failed(address, error);
  for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
    UniqueFd fd(
        ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol));
    if (!fd.valid()) {
      error = errno;
      continue;
    }
    error = connect_within(fd.get(), at->ai_addr, at->ai_addrlen, wait);
    if (error == 0) {
      // Commands are a few bytes each and wait for their answer: send them at once.
      const int on = 1;
      ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      // An adapter whose network went away sends no end of stream: a write unanswered for
      // 10 s, or a quiet link unanswered for about 11 s, fails with ETIMEDOUT, which ends the
      // link as an unplug does.
      const int user_timeout_ms = 10000;
      const int idle_s = 5;
      const int interval_s = 2;
      const int probes = 3;
      ::setsockopt(fd.get(), IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout_ms,
                   sizeof user_timeout_ms);
      ::setsockopt(fd.get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
      ::setsockopt(fd.get(), IPPROTO_TCP, TCP_KEEPIDLE, &idle_s, sizeof idle_s);
      ::setsockopt(fd.get(), IPPROTO_TCP, TCP_KEEPINTVL, &interval_s, sizeof interval_s);
      ::setsockopt(fd.get(), IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
      result = OpenPort(std::move(fd));
      break;
    }
    result = failed(address, error);
  }
  ::freeaddrinfo(found);
  return result;
}

Result<OpenPort> open_rfcomm(const LinkAddress& address, std::chrono::milliseconds wait) {
  UniqueFd fd(
      ::socket(kBluetoothFamily, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, kRfcommProtocol));
  if (!fd.valid()) return failed(address, errno);
  RfcommAddress target{};
  target.family = kBluetoothFamily;
  target.device = device_bytes(address.device);
  target.channel = address.channel;
  const int error =
      connect_within(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target, wait);
  if (error != 0) return failed(address, error);
  return OpenPort(std::move(fd));
}

}  // namespace

std::string no_wifi_answer_text(const std::string& shown) {
  return "No adapter answered at " + shown + ". Join the adapter's Wi-Fi network, then connect.";
}

std::string connect_failure_text(LinkAddress::Kind kind, const std::string& shown, int error) {
  if (kind == LinkAddress::Kind::Rfcomm) {
    switch (error) {
      case EAFNOSUPPORT:
      case EPROTONOSUPPORT:
      case ESOCKTNOSUPPORT:
        return kBluetoothUnavailableText;
      case ENETDOWN:
      case ENODEV:
        return kBluetoothOffText;
      case EHOSTDOWN:
      case EHOSTUNREACH:
      case ETIMEDOUT:
      case ECONNREFUSED:
      case ECONNRESET:
        return kBluetoothNoAnswerText;
      default:
        return "Cannot connect to " + shown + ": " + system_error_text(error);
    }
  }
  switch (error) {
    case ETIMEDOUT:
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
      return no_wifi_answer_text(shown);
    default:
      return "Cannot connect to " + shown + ": " + system_error_text(error);
  }
}

Result<OpenPort> open_socket(const LinkAddress& address, std::chrono::milliseconds wait) {
  // A write to an adapter that went away must fail with EPIPE, not end the process.
  ignore_broken_pipe();
  return address.kind == LinkAddress::Kind::Rfcomm ? open_rfcomm(address, wait)
                                                   : open_tcp(address, wait);
}

Result<OpenPort> open_socket(const LinkAddress& address) {
  return open_socket(
      address, address.kind == LinkAddress::Kind::Rfcomm ? kRfcommConnectWait : kTcpConnectWait);
}

}  // namespace zelk::serial
