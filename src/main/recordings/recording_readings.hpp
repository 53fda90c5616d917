#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/json/json_tape.hpp"
#include "main/router.hpp"

namespace zelk {

// What the CSV forms take from one recording sample. Texts point into the sample they were read
// from and live as long as it does; numbers are already in the text the CSV writes.

// A reading's latest value in the sample's second (`extras.obd.channels`).
struct ChannelReading {
  std::int64_t time_ms;
  std::string ecu;  // "7E8"
  std::string pid;  // "0C"; empty for a derived reading, which answers no PID
  std::string_view key;
  std::string_view name;
  std::string_view unit;
  std::string value;  // empty for a value JSON could not hold
  bool derived;
};

// One value update the interface sent in the sample's second (`extras.obd.updates`): a decoded
// value, or the raw reply of a PID the interface does not decode, as hex.
struct UpdateReading {
  std::int64_t time_ms;
  std::string ecu;
  std::string pid;
  std::string_view key;   // empty for a raw reply
  std::string_view unit;  // empty for a raw reply
  std::string value;      // the number, or the raw reply's hex
};

struct SampleReadings {
  std::optional<std::int64_t> time_ms;
  std::vector<ChannelReading> channels;
  std::vector<UpdateReading> updates;
};

// The readings of `sample`, or nullopt when it does not have a sample's shape: a channel or an
// update that cannot be read makes the whole sample unreadable, so it goes in whole or not at
// all. A channel without a time of its own has the sample's; a sample without "updates" has none.
std::optional<SampleReadings> sample_readings(const Json& sample);

// Reads the samples of a recording one line at a time, with the quick reader where it takes the
// line and the full parser where it does not; a line that is not valid JSON, or not a sample of
// that shape, gives nullptr. What it answers lives until the next line is read.
class SampleReader {
 public:
  const SampleReadings* read(std::string_view line);

 private:
  JsonTape tape_;
  Json tree_;
  SampleReadings readings_;
};

// A time in milliseconds since the epoch as ISO 8601 UTC with milliseconds
// ("2026-12-15T20:31:05.123Z"); nullopt outside the years 0000 to 9999.
std::optional<std::string> iso_utc_millis(std::int64_t ms);

}  // namespace zelk
