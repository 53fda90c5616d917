// The channels and updates of a generated one-second telemetry sample, as a busy vehicle gives,
// for the benchmarks that append and export recordings. Built with either JSON type (an ordered
// one keeps members in the order written here).
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// `count` channels: ten reading keys over two ECUs, numbered past the tenth; each name starts
// with `name`, each value is raised by `value_offset`, and the times count up from the ones given.
template <class J>
J sample_channels(int count, const std::string& name, double value_offset, std::int64_t first_ms,
                  std::int64_t first_device_ms) {
  const char* keys[] = {"rpm",      "speed", "coolant", "intake_temp", "maf",
                        "throttle", "load",  "stft_b1", "ltft_b1",     "timing_advance"};
  J channels = J::array();
  for (int i = 0; i < count; ++i) {
    channels.push_back({{"ecu", 2024 + i % 2},
                        {"pid", 4 + i},
                        {"key", std::string(keys[i % 10]) + (i >= 10 ? std::to_string(i) : "")},
                        {"name", name + std::to_string(i)},
                        {"unit", i % 3 == 0 ? "°C" : "rpm"},
                        {"value", 812.25 + i * 1.5 + value_offset},
                        {"timestamp_ms", first_ms + i},
                        {"device_ts_ms", first_device_ms + i}});
  }
  return channels;
}

// `count` updates 5 ms apart, raw replies and decoded values in turn.
template <class J>
J sample_updates(int count, std::int64_t first_sequence, std::int64_t first_ms) {
  J updates = J::array();
  for (int i = 0; i < count; ++i) {
    J entry = {{"sequence", first_sequence + i},
               {"timestamp_ms", first_ms + i * 5},
               {"device_ts_ms", 1203344 + i * 5},
               {"ecu", 2024},
               {"pid", 12 + i % 2}};
    if (i % 2 == 0) {
      entry["data"] = "410C1A2B";
    } else {
      entry["key"] = "speed";
      entry["value"] = 42 + i % 7;
      entry["unit"] = "km/h";
    }
    updates.push_back(std::move(entry));
  }
  return updates;
}

}  // namespace bench
