/*
 * Parses a comma-separated option string into SimOptions and stops at the first bad item with a
 * message that names it. parse_sim_options splits the text and looks each key up in the table that
 * option_rules() builds once. An item without "=" runs the rule's flag function; otherwise the
 * value is percent-decoded and handed to the rule's setter, which uses the strict parsers above
 * the table. Items are applied from left to right to one struct, so a later item overwrites what
 * an earlier one set. That order matters where options share fields, as elm-kline and elm-search
 * do.
 */
#include "sim/sim_options.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include "base/baud_rate.hpp"
#include "base/hex.hpp"
#include "obd/trouble_codes.hpp"

namespace zelk::sim {
namespace {

// Longest time option accepted: a day is far beyond any test or demo.
constexpr double kMaxSeconds = 86400.0;
// More failed searches than this would only be a car that never answers: elm-no-vehicle.
constexpr std::uint64_t kMaxSearchFailures = 100;

// A car on K-line or J1850 as such cars answer: the search tries the faster buses first and a
// K-line wakes with a slow 5-baud address (fast init is quicker); each reply takes 50-150 ms.
void slow_bus(SimOptions& o, int protocol) {
  o.elm_protocol = protocol;
  // Protocols 1 and 2 get 1.5 s, 5 gets 3 s, and 3 and 4 get 5 s. An elm-search option must follow
  // the bus option to survive, because this line overwrites an earlier one.
  o.elm_search_ms = protocol <= 2 ? 1500 : protocol == 5 ? 3000 : 5000;
  o.elm_reply_ms = 100;
  o.elm_reply_spread_ms = 50;
}
// A VIN is 17 characters; a little more lets a test send one that is too long.
constexpr std::size_t kMaxVinText = 32;

// "ATAT2+ATST": the command names, each at least one letter past "AT"; nothing if any is not.
std::vector<std::string> lacked_commands(const std::string& text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // The "<=" lets the piece after the last plus be looked at even when it is empty, so "ATST+" is
  // refused as a whole. With no plus left, start ends one past the size and the loop stops.
  while (start <= text.size()) {
    const std::size_t plus = std::min(text.find('+', start), text.size());
    std::string name = text.substr(start, plus - start);
    start = plus + 1;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // One bad name discards the names before it too; the elm-lacks setter takes the empty list as
    // an invalid value.
    if (name.size() < 3 || name.substr(0, 2) != "AT") return {};
    // Names are kept without their "AT": "ATAT2+ATST" yields "AT2" and "ST".
    names.push_back(name.substr(2));
  }
  return names;
}

// Lets a value carry characters that the option syntax uses itself: "a%2Cb" becomes "a,b". A
// literal percent sign must be written as "%25".
Result<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // An escape cut off by the end of the text counts as a bad digit, so "%4" fails instead of
    // being read past its end.
    const int high = i + 1 < text.size() ? hex_digit_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_digit_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      return Result<std::string>::failure("Invalid percent-encoding in simulator options: " +
                                          std::string(text.substr(i, 3)));
    }
    // For "%2C" this is 2 * 16 + 12 = 44, the comma.
    out.push_back(static_cast<char>(high * 16 + low));
    // Skips the two digits; the loop's own step skips the percent sign.
    i += 2;
  }
  return out;
}

// Takes seconds with an optional fraction and returns whole milliseconds, so "1.5" gives 1500.
// Nothing is returned for text that is not entirely a number or is out of range.
std::optional<std::int64_t> parse_seconds_ms(const std::string& value, bool allow_zero) {
  double seconds = 0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, seconds);
  // The end check refuses trailing text such as "5s". from_chars also accepts "inf" and "nan",
  // which is why the value must be tested for being finite.
  if (value.empty() || ec != std::errc() || ptr != end || !std::isfinite(seconds)) {
    return std::nullopt;
  }
  if (seconds < 0 || (!allow_zero && seconds == 0) || seconds > kMaxSeconds) return std::nullopt;
  // Rounding keeps a product that falls just below a whole millisecond from being cut down by one.
  return static_cast<std::int64_t>(std::llround(seconds * 1000.0));
}

// Digits only: from_chars takes no sign or leading space for an unsigned type, and a number too
// large for 64 bits is reported as an error.
std::optional<std::uint64_t> parse_unsigned(const std::string& value) {
  std::uint64_t number = 0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, number);
  if (value.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return number;
}

// Replaces the whole list, so a repeated option does not add to the earlier one. On a bad value
// the list stays as it was.
bool set_codes(std::vector<SimCode>& list, const std::string& value) {
  auto codes = parse_code_list(value);
  if (codes) list = std::move(*codes);
  return codes.has_value();
}

// One option: a flag (no value) or a setter that returns false for a bad value.
struct OptionRule {
  // Run when the item has no "="; empty if the option needs a value. A rule with both functions,
  // such as replug, has an optional value.
  std::function<void(SimOptions&)> flag;
  // Run with the decoded value; empty if the option is a plain flag. It may write to the options
  // before it returns false, since a refusal discards them all.
  std::function<bool(SimOptions&, const std::string&)> setter;
};

// Built on the first call and shared afterwards. std::less<> lets find() take the string_view key
// without making a string of it.
const std::map<std::string, OptionRule, std::less<>>& option_rules() {
  static const std::map<std::string, OptionRule, std::less<>> rules = {
      {"seed",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          const auto n = parse_unsigned(v);
          if (n) o.seed = *n;
          return n.has_value();
        }}},
      {"drive", {[](SimOptions& o) { o.drive = true; }, nullptr}},
      {"full-speed", {[](SimOptions& o) { o.full_speed = true; }, nullptr}},
      {"no-uuid", {[](SimOptions& o) { o.no_uuid = true; }, nullptr}},
      {"name",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          o.name = v;
          return true;
        }}},
      {"firmware",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          o.firmware = v;
          return true;
        }}},
      {"reading-text",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          o.reading_text = v;
          return true;
        }}},
      {"extra-line",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          o.extra_line = v;
          // A line feed can arrive as "%0A" and would turn the one extra line into two.
          return v.find('\n') == std::string::npos;
        }}},
      {"error-after",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          // Zero is allowed, and a failed parse leaves the field empty, which is what the return
          // value reports.
          o.error_after_ms = parse_seconds_ms(v, true);
          return o.error_after_ms.has_value();
        }}},
      {"error-text",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          o.error_text = v;
          return true;
        }}},
      {"no-start-ack", {[](SimOptions& o) { o.no_start_ack = true; }, nullptr}},
      {"ignore-poll", {[](SimOptions& o) { o.ignore_poll = true; }, nullptr}},
      {"record-idle", {[](SimOptions& o) { o.record_idle = true; }, nullptr}},
      {"can-errors", {[](SimOptions& o) { o.can_errors = true; }, nullptr}},
      {"garbage", {[](SimOptions& o) { o.garbage = true; }, nullptr}},
      {"new-keys", {[](SimOptions& o) { o.new_keys = true; }, nullptr}},
      {"unplug",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          o.unplug_after_ms = parse_seconds_ms(v, true);
          return o.unplug_after_ms.has_value();
        }}},
      {"flood",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          o.flood_after_ms = parse_seconds_ms(v, true);
          return o.flood_after_ms.has_value();
        }}},
      {"replug",
       {[](SimOptions& o) { o.replug_after_ms = 0; },
        [](SimOptions& o, const std::string& v) {
          // "replug=2.5" waits 2500 ms, while the bare "replug" above means 0 ms.
          o.replug_after_ms = parse_seconds_ms(v, true);
          return o.replug_after_ms.has_value();
        }}},
      {"command-log",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          o.command_log = v;
          // The value is used as a file name, so an empty one is refused.
          return !v.empty();
        }}},
      {"tcp",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          const auto n = parse_unsigned(v);
          // The range is checked before the cast to int; 0 passes as well.
          if (n && *n <= 65535) o.tcp_port = static_cast<int>(*n);
          return n && *n <= 65535;
        }}},
      {"elm327", {[](SimOptions& o) { o.elm327 = true; }, nullptr}},
      {"elm-reply",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          // The field is not optional, so the result is held here first and the default stays when
          // parsing fails.
          const auto ms = parse_seconds_ms(v, true);
          if (ms) o.elm_reply_ms = *ms;
          return ms.has_value();
        }}},
      {"elm-no-multi", {[](SimOptions& o) { o.elm_multi = MultiPid::FirstOnly; }, nullptr}},
      {"elm-multi-nodata", {[](SimOptions& o) { o.elm_multi = MultiPid::NoData; }, nullptr}},
      {"elm-multi-negative",
       {[](SimOptions& o) { o.elm_multi = MultiPid::Negative; },
        [](SimOptions& o, const std::string& v) {
          o.elm_multi = MultiPid::Negative;
          // Only this form names the refusing ECU; the bare flag sets the same mode and leaves
          // elm_refusing_ecu unchanged.
          const auto ecu = parse_ecu_id(v);
          if (ecu) o.elm_refusing_ecu = *ecu;
          return ecu.has_value();
        }}},
      {"elm-bus-init",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          const auto n = parse_unsigned(v);
          if (n && *n <= kMaxSearchFailures) o.elm_bus_init_errors = static_cast<int>(*n);
          return n && *n <= kMaxSearchFailures;
        }}},
      {"elm-search",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          const auto ms = parse_seconds_ms(v, true);
          if (ms) o.elm_search_ms = *ms;
          return ms.has_value();
        }}},
      {"elm-sticky-echo", {[](SimOptions& o) { o.elm_sticky_echo = true; }, nullptr}},
      {"elm-sticky-spaces", {[](SimOptions& o) { o.elm_sticky_spaces = true; }, nullptr}},
      {"elm-glitches", {[](SimOptions& o) { o.elm_glitches = true; }, nullptr}},
      {"elm-third-ecu", {[](SimOptions& o) { o.elm_third_ecu = true; }, nullptr}},
      {"elm-lacks",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          o.elm_lacks = lacked_commands(v);
          return !o.elm_lacks.empty();
        }}},
      {"elm-no-vehicle", {[](SimOptions& o) { o.elm_no_vehicle = true; }, nullptr}},
      {"elm-drop-on-atz", {[](SimOptions& o) { o.elm_drop_on_atz = true; }, nullptr}},
      {"elm-baud",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          const auto n = parse_unsigned(v);
          // The limit is tested first so that the cast to int cannot overflow before speed_of_baud
          // judges the rate.
          const bool known = n && *n <= 500000 && speed_of_baud(static_cast<int>(*n));
          if (known) o.elm_baud = static_cast<int>(*n);
          return known;
        }}},
      {"elm-kline",
       {[](SimOptions& o) { slow_bus(o, 3); },
        [](SimOptions& o, const std::string& v) {
          const auto n = parse_unsigned(v);
          // Only protocols 3 to 5 are accepted; the bare option stands for 3.
          const bool known = n && *n >= 3 && *n <= 5;
          if (known) slow_bus(o, static_cast<int>(*n));
          return known;
        }}},
      {"elm-j1850",
       {[](SimOptions& o) { slow_bus(o, 2); },
        [](SimOptions& o, const std::string& v) {
          const auto n = parse_unsigned(v);
          // Only protocols 1 and 2 are accepted; the bare option stands for 2.
          const bool known = n && (*n == 1 || *n == 2);
          if (known) slow_bus(o, static_cast<int>(*n));
          return known;
        }}},
      {"elm-protocol",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          const auto n = parse_unsigned(v);
          const bool known = n && *n >= 1 && *n <= 9;
          // Sets the protocol number alone. elm-kline=5 also changes the search and reply times,
          // elm-protocol=5 leaves them as they are.
          if (known) o.elm_protocol = static_cast<int>(*n);
          return known;
        }}},
      {"stored",
       {nullptr,
        [](SimOptions& o, const std::string& v) { return set_codes(o.faults.stored, v); }}},
      {"pending",
       {nullptr,
        [](SimOptions& o, const std::string& v) { return set_codes(o.faults.pending, v); }}},
      {"permanent",
       {nullptr,
        [](SimOptions& o, const std::string& v) { return set_codes(o.faults.permanent, v); }}},
      {"sticky",
       {nullptr,
        [](SimOptions& o, const std::string& v) { return set_codes(o.faults.sticky, v); }}},
      {"mil", {[](SimOptions& o) { o.faults.mil = true; }, nullptr}},
      {"monitors",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          const auto bytes = parse_monitor_bytes(v);
          if (bytes) o.faults.monitors = *bytes;
          return bytes.has_value();
        }}},
      {"freeze",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          const auto code = obd::trouble_code_bytes(v);
          if (code) o.faults.freeze = *code;
          return code.has_value();
        }}},
      {"vin",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          o.faults.vin = v;
          // Only the upper limit is checked, so VINs that are too short or up to 32 characters
          // long get through for tests.
          return v.size() <= kMaxVinText;
        }}},
      {"engine-off", {[](SimOptions& o) { o.faults.engine_off = true; }, nullptr}},
      {"scan",
       {nullptr,
        [](SimOptions& o, const std::string& v) {
          // The one time option that refuses zero.
          const auto ms = parse_seconds_ms(v, false);
          if (ms) o.scan_ms = *ms;
          return ms.has_value();
        }}},
  };
  return rules;
}

}  // namespace

// Returns either the complete options or a failure; settings from items before a bad one are lost
// with it. Empty text gives the defaults.
Result<SimOptions> parse_sim_options(std::string_view text) {
  SimOptions options;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view item = text.substr(start, comma - start);
    start = comma + 1;
    // The command joins its arguments with a comma after each, so the text it passes ends in an
    // empty item.
    if (item.empty()) continue;

    // Only the first "=" separates, so "name=a=b" sets the name to "a=b". The key itself is not
    // percent-decoded.
    const std::size_t equals = item.find('=');
    const std::string_view key = item.substr(0, equals);
    const auto rule = option_rules().find(key);
    if (rule == option_rules().end()) {
      return Result<SimOptions>::failure("Unknown simulator option: " + std::string(key));
    }
    // "name" and "name=" differ: the first has no value and fails here, the second passes an empty
    // value to the setter.
    if (equals == std::string_view::npos) {
      if (!rule->second.flag) {
        return Result<SimOptions>::failure("Simulator option " + std::string(key) +
                                           " needs a value");
      }
      rule->second.flag(options);
      continue;
    }
    // A value on a plain flag, as in "drive=1", is an error and not ignored.
    if (!rule->second.setter) {
      return Result<SimOptions>::failure("Simulator option " + std::string(key) +
                                         " takes no value");
    }
    // Decoding waits until the item is split, or a decoded comma or "=" would be taken for a
    // separator.
    auto value = percent_decode(item.substr(equals + 1));
    if (!value.ok()) return Result<SimOptions>::failure(value.error());
    if (!rule->second.setter(options, value.value())) {
      return Result<SimOptions>::failure("Invalid value for simulator option " + std::string(key) +
                                         ": " + value.value());
    }
  }
  return options;
}

}  // namespace zelk::sim
