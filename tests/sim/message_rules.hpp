/*
 * Parses a line as JSON, checks the envelope (an object, `v` equal to 1, a string `type`), then
 * finds the predicate for that type in a table and runs it on the object. The predicates are put
 * together from small checks on single values and on optional keys. A failed step gives an empty
 * optional, so a caller learns that a line was refused but not why. Fields that no rule names are
 * ignored. The table is the only shared state and does not change once built.
 */
#pragma once

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelk::sim::testing {

// The program's acceptance rules for one device line, restated independently of the simulator so
// the simulator's output can be checked against them. accept_device_line returns the parsed object
// when the line is an acceptable device message.
namespace rules_detail {

using Json = nlohmann::json;

inline bool finite(const Json& j) { return j.is_number() && std::isfinite(j.get<double>()); }

// Goes by value, not by how the number is written: 5.0 passes like 5, and 5.5 fails because trunc
// gives 5. Both bounds are inclusive. A double is exact for the ranges used here, the widest
// ending at 4294967295, far below 2^53.
inline bool integer_in(const Json& j, double low, double high) {
  if (!finite(j)) return false;
  const double v = j.get<double>();
  return v == std::trunc(v) && v >= low && v <= high;
}

inline bool byte(const Json& j) { return integer_in(j, 0, 255); }
// In hex this is 0x7E8 to 0x7EF.
inline bool ecu_id(const Json& j) { return integer_in(j, 2024, 2031); }

// Counts without decoding: continuation bytes (10xxxxxx) add nothing, other bytes add one, and the
// lead byte of a four-byte sequence adds two for its surrogate pair. E2 82 AC counts 1 and F0 9F
// 98 80 counts 2. This relies on valid UTF-8, which the JSON parser enforces for strings.
inline std::size_t utf16_units(const std::string& s) {
  std::size_t units = 0;
  for (const unsigned char c : s) {
    if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
  }
  return units;
}

inline bool short_text(const Json& j) {
  return j.is_string() && utf16_units(j.get<std::string>()) <= 256;
}

// Indexing a const object requires that the key exists, so the rules call this, or all_finite,
// before they use o[key].
inline bool has(const Json& o, const char* key) { return o.contains(key); }
// A missing key passes, but a key that is present with null fails, because null is not a boolean.
// The other optional checks treat null the same way.
inline bool optional_bool(const Json& o, const char* key) {
  return !has(o, key) || o[key].is_boolean();
}
inline bool optional_finite(const Json& o, const char* key) {
  return !has(o, key) || finite(o[key]);
}
inline bool optional_positive(const Json& o, const char* key) {
  return !has(o, key) || (finite(o[key]) && o[key].get<double>() > 0);
}

// At most 254 bytes as 508 digits, in either letter case; an empty string passes as no bytes. The
// cast is needed because isxdigit is undefined for negative char values.
inline bool hex_pairs(const Json& j) {
  if (!j.is_string()) return false;
  const std::string s = j.get<std::string>();
  if (s.size() > 508 || s.size() % 2 != 0) return false;
  for (const char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Four prefix characters plus twelve lowercase hex digits make the 16. Uppercase digits fail here,
// unlike in hex_pairs.
inline bool uuid(const Json& j) {
  if (!j.is_string()) return false;
  const std::string s = j.get<std::string>();
  if (s.size() != 16 || s.rfind("lmq-", 0) != 0) return false;
  for (std::size_t i = 4; i < s.size(); ++i) {
    const char c = s[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

inline bool all_finite(const Json& o, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    if (!has(o, k) || !finite(o[k])) return false;
  }
  return true;
}

inline const std::map<std::string, std::function<bool(const Json&)>>& rules() {
  static const std::map<std::string, std::function<bool(const Json&)>> table = {
      {"value",
       [](const Json& o) {
         // all_finite runs first, so the closing comparison may index both bounds. Equal bounds
         // are refused, while a value outside them is accepted.
         return all_finite(o, {"ts_ms", "value", "min", "max"}) && has(o, "ecu") &&
                ecu_id(o["ecu"]) && has(o, "pid") && byte(o["pid"]) && has(o, "key") &&
                short_text(o["key"]) && has(o, "name") && short_text(o["name"]) && has(o, "unit") &&
                short_text(o["unit"]) && o["max"].get<double>() > o["min"].get<double>();
       }},
      {"status",
       [](const Json& o) {
         // Here `ecu` only has to be a finite number; the id range of the other rules is not
         // applied.
         return all_finite(o, {"ts_ms", "ecu", "frames", "requests", "replies", "tx_errors",
                               "rx_errors", "bus_state", "rx_missed"}) &&
                has(o, "paused") && o["paused"].is_boolean() && optional_bool(o, "ble_ready") &&
                optional_bool(o, "ble_connected") && optional_bool(o, "ble_subscribed") &&
                optional_bool(o, "recording") && optional_finite(o, "ble_dropped") &&
                optional_finite(o, "ble_sent") && optional_finite(o, "usb_dropped") &&
                optional_finite(o, "poll_interval_ms") && optional_finite(o, "priority_hz");
       }},
      {"obd",
       [](const Json& o) {
         return has(o, "ecu") && ecu_id(o["ecu"]) && has(o, "pid") && byte(o["pid"]) &&
                all_finite(o, {"ts_ms"}) && has(o, "data") && hex_pairs(o["data"]);
       }},
      {"supported",
       [](const Json& o) {
         // byte() has already proved a whole number from 0 to 255, so the cast loses nothing and
         // the remainder test leaves 0, 32, 64 and so on up to 224.
         return has(o, "ecu") && ecu_id(o["ecu"]) && has(o, "page") && byte(o["page"]) &&
                static_cast<int>(o["page"].get<double>()) % 32 == 0 && has(o, "mask") &&
                integer_in(o["mask"], 0, 4294967295.0);
       }},
      {"session",
       [](const Json& o) {
         return has(o, "state") && (o["state"] == "started" || o["state"] == "expired");
       }},
      {"hello",
       [](const Json& o) {
         return has(o, "device") && short_text(o["device"]) && has(o, "firmware") &&
                short_text(o["firmware"]) && (!has(o, "device_uuid") || uuid(o["device_uuid"])) &&
                optional_positive(o, "poll_interval_ms") && optional_positive(o, "priority_hz");
       }},
      {"error", [](const Json& o) { return has(o, "message") && short_text(o["message"]); }},
      {"negative",
       [](const Json& o) {
         return has(o, "ecu") && ecu_id(o["ecu"]) && has(o, "service") && byte(o["service"]) &&
                has(o, "code") && byte(o["code"]);
       }},
  };
  return table;
}

}  // namespace rules_detail

inline std::optional<nlohmann::json> accept_device_line(std::string_view line) {
  using namespace rules_detail;
  // The last argument turns exceptions off: malformed text comes back as a discarded value, which
  // the next line tests.
  const Json o = Json::parse(line, nullptr, false);
  if (o.is_discarded() || !o.is_object()) return std::nullopt;
  if (!has(o, "v") || !o["v"].is_number() || o["v"].get<double>() != 1.0) return std::nullopt;
  if (!has(o, "type") || !o["type"].is_string()) return std::nullopt;
  const auto rule = rules().find(o["type"].get<std::string>());
  if (rule == rules().end() || !rule->second(o)) return std::nullopt;
  return o;
}

}  // namespace zelk::sim::testing
