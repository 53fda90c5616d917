#pragma once

#include <termios.h>

#include <array>
#include <optional>
#include <utility>

namespace zelk {

// The line rates serial adapters ship with, as termios speeds.
inline constexpr std::array<std::pair<int, speed_t>, 7> kBaudRates = {{
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {500000, B500000},
}};

inline std::optional<speed_t> speed_of_baud(int baud) {
  for (const auto& [rate, speed] : kBaudRates) {
    if (rate == baud) return speed;
  }
  return std::nullopt;
}

// 0 for a speed outside the list.
inline int baud_of_speed(speed_t speed) {
  for (const auto& [rate, known] : kBaudRates) {
    if (known == speed) return rate;
  }
  return 0;
}

}  // namespace zelk
