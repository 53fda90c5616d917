/*
 * Sets SIGPIPE to ignored at most once per process, and only while its action is still the
 * default; later calls change nothing.
 */
#include "base/broken_pipe.hpp"

#include <csignal>
#include <mutex>

namespace zelk {

void ignore_broken_pipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    ::sigaction(SIGPIPE, &ignored, nullptr);
  });
}

}  // namespace zelk
