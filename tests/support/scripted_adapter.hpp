#pragma once

// An ELM327 played by the test on the master side of a pseudo-terminal: it takes the set-up as a
// healthy adapter on 11-bit CAN does, and answers every other command as the test's script says.
// For adapters no simulator models: hostile, broken, or answering more than a real one would.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "support/pty_device.hpp"

namespace zelk::testing {

class ScriptedAdapter {
 public:
  // The answer to a command, without its prompt; nothing: as a healthy adapter answers it.
  using Script = std::function<std::optional<std::string>(const std::string& command)>;
  // An answer that never ends: from then on the adapter sends digits and no prompt, about a
  // kilobyte every 20 ms, whatever it hears.
  static constexpr std::string_view kEndless = "\x01endless";

  explicit ScriptedAdapter(Script script) : script_(std::move(script)) {
    PtyEnds ends = open_pty();
    master_ = ends.master;
    keeper_ = ends.keeper;
    path_ = std::move(ends.path);
    thread_ = std::jthread([this](const std::stop_token& stop) { serve(stop); });
  }
  ScriptedAdapter(const ScriptedAdapter&) = delete;
  ScriptedAdapter& operator=(const ScriptedAdapter&) = delete;
  ~ScriptedAdapter() {
    thread_.request_stop();
    thread_.join();
    ::close(master_);
    ::close(keeper_);
  }

  const std::string& path() const { return path_; }

 private:
  static std::string healthy(const std::string& command) {
    if (command == "ATI") return "ELM327 v1.5\r";
    if (command == "ATDPN") return "A6\r";
    if (command == "ATRV") return "12.6V\r";
    if (command == "0100") return "7E8064100BE3EB81100\r";
    if (command.starts_with("AT")) return "OK\r";
    return "NO DATA\r";
  }

  void serve(const std::stop_token& stop) {
    std::string heard;
    char buffer[512];
    while (!stop.stop_requested()) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      heard.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = heard.find('\r')) != std::string::npos;) {
        std::string command = heard.substr(0, end);
        heard.erase(0, end + 1);
        std::string answer = script_(command).value_or(healthy(command));
        if (answer == kEndless) {
          talk_for_ever(stop);
          return;
        }
        if (!write(answer + "\r>", stop)) return;
      }
    }
  }

  void talk_for_ever(const std::stop_token& stop) {
    const std::string digits(1024, '4');
    char buffer[512];
    while (!stop.stop_requested() && write(digits, stop)) {
      pollfd heard{master_, POLLIN, 0};
      // What it hears is dropped unread.
      if (::poll(&heard, 1, 20) > 0 && ::read(master_, buffer, sizeof buffer) < 0) continue;
    }
  }

  bool write(std::string_view bytes, const std::stop_token& stop) {
    while (!bytes.empty()) {
      if (stop.stop_requested()) return false;
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return false;
      } else {
        pollfd room{master_, POLLOUT, 0};
        ::poll(&room, 1, 20);
      }
    }
    return true;
  }

  Script script_;
  int master_ = -1;
  int keeper_ = -1;
  std::string path_;
  std::jthread thread_;
};

}  // namespace zelk::testing
