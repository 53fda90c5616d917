#include "serial/open.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/errno_text.hpp"
#include "serial/port_access.hpp"

namespace zelk::serial {
namespace {

// Linux device numbers of pseudo-terminal slaves: Unix98 (136..143) and legacy BSD (3).
constexpr unsigned kUnix98SlaveFirstMajor = 136;
constexpr unsigned kUnix98SlaveLastMajor = 143;
constexpr unsigned kLegacySlaveMajor = 3;

bool is_pty_slave(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  const unsigned device_major = major(info.st_rdev);
  return (device_major >= kUnix98SlaveFirstMajor && device_major <= kUnix98SlaveLastMajor) ||
         device_major == kLegacySlaveMajor;
}

// A pseudo-terminal has no modem lines; that one failure is no failure.
int unless_pty_without_lines(int fd, int error) {
  return error == ENOTTY && is_pty_slave(fd) ? 0 : error;
}

int configure_line(int fd) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return errno;
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  // One byte satisfies a read, so "no data" is EAGAIN and a read of 0 is the end of the stream.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (::cfsetispeed(&settings, B115200) != 0 || ::cfsetospeed(&settings, B115200) != 0) {
    return errno;
  }
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) return errno;
  return 0;
}

int modem_bits(int fd, unsigned long request, int bits) {
  return ::ioctl(fd, request, &bits) == 0 ? 0 : errno;
}

}  // namespace

OpenPort& OpenPort::operator=(OpenPort&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::move(other.fd_);
  }
  return *this;
}

OpenPort::~OpenPort() { close(); }

void OpenPort::close() {
  if (!fd_.valid()) return;
  // Exclusivity is a flag of the terminal, not of this descriptor: hand it back first.
  ::ioctl(fd_.get(), TIOCNXCL);
  fd_.reset();
}

int SystemModemLines::assert_dtr(int fd) { return modem_bits(fd, TIOCMBIS, TIOCM_DTR); }

int SystemModemLines::clear_rts(int fd) { return modem_bits(fd, TIOCMBIC, TIOCM_RTS); }

Result<OpenPort> open(const std::string& path, ModemLines& lines) {
  const auto cannot_open = [&path](int error, const std::string& advice = std::string()) {
    return Result<OpenPort>::failure(
        "Cannot open " + path + ": " + system_error_text(error) + advice, ErrorKind::System);
  };

  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // A port refused for its permissions also says how to get in.
    return cannot_open(error, error == EACCES ? group_advice_for(path) : std::string());
  }
  OpenPort port{UniqueFd(fd)};

  // flock keeps out a second copy of this program (root passes TIOCEXCL); report the conflict
  // as the busy device it is.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return cannot_open(errno == EWOULDBLOCK ? EBUSY : errno);
  if (::ioctl(fd, TIOCEXCL) != 0) return cannot_open(errno);
  if (const int error = configure_line(fd)) return cannot_open(error);
  if (const int error = unless_pty_without_lines(fd, lines.assert_dtr(fd))) {
    return cannot_open(error);
  }
  if (const int error = unless_pty_without_lines(fd, lines.clear_rts(fd))) {
    return Result<OpenPort>::failure(system_error_text(error), ErrorKind::System);
  }
  return port;
}

Result<OpenPort> open(const std::string& path) {
  SystemModemLines lines;
  return open(path, lines);
}

}  // namespace zelk::serial
