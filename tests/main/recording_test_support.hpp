#pragma once

// Recording lines as the program writes them, for the suites that read recordings back.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelk::recording_testing {

using Json = nlohmann::json;

inline Json channel(int ecu, int pid, const std::string& key, double value,
                    std::int64_t timestamp_ms) {
  return Json{{"ecu", ecu},
              {"pid", pid},
              {"key", key},
              {"name", key},
              {"unit", "rpm"},
              {"value", value},
              {"timestamp_ms", timestamp_ms},
              {"device_ts_ms", 5}};
}

// A decoded value update, as the interface sent it.
inline Json value_update(int ecu, int pid, const std::string& key, double value,
                         std::int64_t timestamp_ms, const std::string& unit = "rpm") {
  return Json{{"sequence", 1},     {"timestamp_ms", timestamp_ms},
              {"device_ts_ms", 5}, {"ecu", ecu},
              {"pid", pid},        {"key", key},
              {"value", value},    {"unit", unit}};
}

// The raw reply of a PID the interface does not decode.
inline Json raw_update(int ecu, int pid, const std::string& data, std::int64_t timestamp_ms) {
  return Json{{"sequence", 1},     {"timestamp_ms", timestamp_ms},
              {"device_ts_ms", 5}, {"ecu", ecu},
              {"pid", pid},        {"data", data}};
}

// One sample line with its line feed.
inline std::string sample_line(std::int64_t timestamp_ms, const std::vector<Json>& channels = {},
                               const std::string& device_uuid = "dev-1",
                               const std::vector<Json>& updates = {}) {
  const Json sample{
      {"device_uuid", device_uuid},
      {"extras",
       {{"app", "desktop"},
        {"obd", {{"channels", channels}, {"device_uuid", device_uuid}, {"updates", updates}}},
        {"source", "lomex-obd"}}},
      {"health", {{"has_fix", false}}},
      {"location", nullptr},
      {"schema_version", 1},
      {"timestamp_ms", timestamp_ms}};
  return sample.dump() + "\n";
}

}  // namespace zelk::recording_testing
