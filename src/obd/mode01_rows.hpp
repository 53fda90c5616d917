#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "obd/mode01.hpp"

namespace zelk::obd {

// One decoded Mode 01 PID: what its reading is called, how many data bytes its reply holds and
// the standard's formula for the reading it carries. A PID that packs several figures decodes to
// the first one a driver looks for; the others stay in its raw reply.
struct PidRow {
  PidDecoder decoder;
  std::size_t bytes;
  double (*decode)(std::span<const std::uint8_t>);
};

// Names and units are what every view shows; mode01-readings.json declares them once more for the
// page, and a test holds the two together. Bit-field and enumerated PIDs carry their data byte as
// it came; the page puts it into words.
// PIDs 01-5F: the readings of every engine.
std::span<const PidRow> engine_pid_rows();
// PIDs 60 and on: torque, sensors in pairs, turbochargers, aftertreatment and the transmission.
std::span<const PidRow> later_pid_rows();

namespace formula {

using Data = std::span<const std::uint8_t>;

inline double byte_at(Data d, std::size_t i) { return d[i]; }
inline double word_at(Data d, std::size_t i) { return 256.0 * d[i] + d[i + 1]; }
inline double signed_word_at(Data d, std::size_t i) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(d[i] << 8 | d[i + 1]));
}
inline double long_at(Data d, std::size_t i) { return 65536.0 * word_at(d, i) + word_at(d, i + 2); }
inline double percent_at(Data d, std::size_t i) { return d[i] * 100.0 / 255; }
inline double temperature_at(Data d, std::size_t i) { return d[i] - 40.0; }
inline double trim_at(Data d, std::size_t i) { return (d[i] - 128) * 100.0 / 128; }
inline double torque_at(Data d, std::size_t i) { return d[i] - 125.0; }

}  // namespace formula
}  // namespace zelk::obd
