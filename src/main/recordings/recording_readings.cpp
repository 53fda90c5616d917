/*
 * Turns one recording sample into lists of channel and update readings, and formats times as ISO
 * text. The reading functions are templates over a node type, so the same rules run on a parsed
 * tree and on a tape. `SampleReader::read` tries the tape first and goes to the full parser when
 * the tape does not take the line or a number on it sets `untaken`. One unreadable entry ends the
 * walk and fails the sample. The readings hold views as well as strings, so the tape or tree
 * behind them has to stay in place while they are used.
 */
#include "main/recordings/recording_readings.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "main/json/canonical_json.hpp"
#include "main/recordings/recording_chunk.hpp"

namespace zelk {
namespace {

// 0000-01-01T00:00:00.000Z and 9999-12-31T23:59:59.999Z.
constexpr std::int64_t kFirstIsoMs = -62167219200000;
// Both bounds are inclusive, and `shown_time` and `iso_utc_millis` share them, so a time that
// passes the first can be formatted by the second.
constexpr std::int64_t kLastIsoMs = 253402300799999;

// The two ways a sample is read: its tree from the full parser, or the quick reader's tape.
// Both answer the same questions the same way, so a line reads alike whichever took it.
class TreeNode {
 public:
  // A null pointer stands for a member that is not there, which lets the queries answer without a
  // separate found flag.
  explicit TreeNode(const Json* value) : value_(value) {}
  bool is_null() const { return value_ == nullptr || value_->is_null(); }
  bool is_object() const { return value_ != nullptr && value_->is_object(); }
  bool is_true() const { return value_ != nullptr && value_->is_boolean() && value_->get<bool>(); }
  bool is_array() const { return value_ != nullptr && value_->is_array(); }
  std::size_t size() const { return value_->size(); }
  // A missing key and a value that is no object both give the empty node, so
  // `member("extras").member("obd")` needs no check between its steps.
  TreeNode member(const char* key) const {
    if (!is_object()) return TreeNode(nullptr);
    const auto found = value_->find(key);
    return TreeNode(found == value_->end() ? nullptr : &*found);
  }
  template <class Each>
  bool each(const Each& each) const {
    // The walk ends at the first element the callback turns down; an empty array counts as
    // success.
    for (const Json& element : *value_) {
      if (!each(TreeNode(&element))) return false;
    }
    return true;
  }
  std::optional<std::string_view> text() const {
    if (value_ == nullptr || !value_->is_string()) return std::nullopt;
    return std::string_view(value_->get_ref<const std::string&>());
  }
  std::optional<std::int64_t> whole_number() const {
    if (value_ == nullptr) return std::nullopt;
    // Unsigned has to be tested first, because nlohmann's `is_number_integer` is also true for
    // unsigned values, and a count above INT64_MAX would come out of the signed branch as a
    // negative number.
    if (value_->is_number_unsigned()) {
      const auto n = value_->get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<std::int64_t>(n);
    }
    if (value_->is_number_integer()) return value_->get<std::int64_t>();
    return std::nullopt;
  }
  // A null value (what a page writes for a number JSON cannot hold) is an empty field.
  std::optional<std::string> number_text() const {
    if (is_null()) return std::string();
    // The same order matters here: read as signed, 18446744073709551615 would be written as -1.
    if (value_->is_number_unsigned()) return std::to_string(value_->get<std::uint64_t>());
    if (value_->is_number_integer()) return std::to_string(value_->get<std::int64_t>());
    if (value_->is_number_float()) {
      std::string text;
      write_canonical_double(value_->get<double>(), text);
      return text;
    }
    return std::nullopt;
  }

 private:
  const Json* value_;
};

// Decides by spelling, as the parser does: "1e3" and "1000.0" are floats there although their
// value is whole, so neither is accepted as a time or a PID.
bool is_integral(std::string_view token) {
  return token.find_first_of(".eE") == std::string_view::npos;
}

class TapeNode {
 public:
  // `untaken` is set when the tape holds what only the full parser can judge (a number out of
  // range): the line is then read again in full.
  TapeNode(const JsonTape& tape, std::uint32_t at, bool& untaken)
      : tape_(tape), at_(at), untaken_(untaken) {}
  // `kNone` is tested before `kind()`, here and in the queries below, because `kind()` looks the
  // node up on the tape and an absent member has none.
  bool is_null() const { return at_ == JsonTape::kNone || kind() == JsonTape::Kind::Null; }
  bool is_object() const { return at_ != JsonTape::kNone && kind() == JsonTape::Kind::Object; }
  bool is_true() const { return at_ != JsonTape::kNone && kind() == JsonTape::Kind::True; }
  bool is_array() const { return at_ != JsonTape::kNone && kind() == JsonTape::Kind::Array; }
  std::size_t size() const {
    std::size_t n = 0;
    for (auto e = tape_.first(at_); e < tape_.end(at_); e = tape_.next(e)) ++n;
    return n;
  }
  TapeNode member(const char* key) const { return {tape_, tape_.member(at_, key), untaken_}; }
  template <class Each>
  bool each(const Each& each) const {
    for (auto e = tape_.first(at_); e < tape_.end(at_); e = tape_.next(e)) {
      if (!each(TapeNode(tape_, e, untaken_))) return false;
    }
    return true;
  }
  std::optional<std::string_view> text() const {
    if (at_ == JsonTape::kNone || kind() != JsonTape::Kind::String) return std::nullopt;
    return tape_.node(at_).text;
  }
  std::optional<std::int64_t> whole_number() const {
    if (at_ == JsonTape::kNone || kind() != JsonTape::Kind::Number) return std::nullopt;
    const std::string_view token = tape_.node(at_).text;
    if (!is_integral(token)) return std::nullopt;
    std::int64_t n = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), n);
    if (ec == std::errc() && ptr == token.data() + token.size()) return n;
    // Beyond 64 bits the full parser reads a double, which is no whole number either.
    return std::nullopt;
  }
  std::optional<std::string> number_text() const {
    if (is_null()) return std::string();
    if (kind() != JsonTape::Kind::Number) return std::nullopt;
    const std::string_view token = tape_.node(at_).text;
    const bool negative = token.front() == '-';
    if (is_integral(token)) {
      // Up to 18 digits always fit a 64-bit integer, which is written as it stands.
      if (token.size() - (negative ? 1 : 0) <= 18) {
        // The parser keeps "-0" as the integer zero, which prints as "0"; copying the token would
        // make the two readers differ.
        return token == "-0" ? std::string("0") : std::string(token);
      }
      // Longer integers that still fit 64 bits are written as integers. One that does not, such as
      // 18446744073709551616, falls through and is written as a double.
      if (auto n = whole(token, negative)) return n;
    }
    double d = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
    // A token like 1e999 is out of range for a double. The flag makes `SampleReader::read` drop
    // this whole pass, so the nullopt returned here does not decide the line.
    if (ec != std::errc() || ptr != token.data() + token.size() || !std::isfinite(d)) {
      untaken_ = true;
      return std::nullopt;
    }
    std::string text;
    write_canonical_double(d, text);
    return text;
  }

 private:
  JsonTape::Kind kind() const { return tape_.node(at_).kind; }
  // Negative tokens are read as signed and the rest as unsigned, the split the parser makes, so
  // whole numbers from -9223372036854775808 to 18446744073709551615 keep every digit.
  static std::optional<std::string> whole(std::string_view token, bool negative) {
    const char* last = token.data() + token.size();
    if (negative) {
      std::int64_t n = 0;
      const auto [ptr, ec] = std::from_chars(token.data(), last, n);
      if (ec == std::errc() && ptr == last) return std::to_string(n);
    } else {
      std::uint64_t n = 0;
      const auto [ptr, ec] = std::from_chars(token.data(), last, n);
      if (ec == std::errc() && ptr == last) return std::to_string(n);
    }
    return std::nullopt;
  }

  const JsonTape& tape_;
  std::uint32_t at_;
  // Nodes made from this one share the flag, so a number deep in the sample reports to the caller
  // that owns the `bool`; tape and flag both have to outlive the nodes.
  bool& untaken_;
};

// ECUs as three or more hex digits (7E8, 18DAF110), PIDs as two.
template <class Node>
std::optional<std::string> hex_text(const Node& value, std::int64_t max, int min_digits) {
  const auto number = value.whole_number();
  // A fraction, a string or a missing member gives no `number`, and is refused just like a value
  // out of range.
  if (!number || *number < 0 || *number > max) return std::nullopt;
  constexpr char kDigits[] = "0123456789ABCDEF";
  // Digits are filled in from the end of the buffer. The largest `max` passed in this code,
  // 0xFFFFFFFF, takes 8 of the 16 places.
  char text[16];
  int at = sizeof text;
  auto rest = static_cast<std::uint64_t>(*number);
  // The body runs before the test so that zero also gets its digits. With `min_digits` 2, 12
  // writes C, then a padding 0, giving "0C"; 2024 with 3 gives "7E8".
  do {
    text[--at] = kDigits[rest & 0xF];
    rest >>= 4;
  } while (rest != 0 || static_cast<int>(sizeof text) - at < min_digits);
  return std::string(text + at, sizeof text - static_cast<std::size_t>(at));
}

// The fallback serves only a missing or null time. A `timestamp_ms` that is present but no whole
// number, or outside the ISO range, fails the reading instead of borrowing the sample's time.
template <class Node>
std::optional<std::int64_t> shown_time(const Node& object, std::optional<std::int64_t> fallback) {
  const Node own = object.member("timestamp_ms");
  const auto time = own.is_null() ? fallback : own.whole_number();
  if (!time || *time < kFirstIsoMs || *time > kLastIsoMs) return std::nullopt;
  return time;
}

// Collects each field as an optional and tests them together at the end, so a single unreadable
// field refuses the channel. An empty string is a valid field; only nullopt is a failure.
template <class Node>
std::optional<ChannelReading> channel_reading(const Node& channel,
                                              std::optional<std::int64_t> sample_time) {
  if (!channel.is_object()) return std::nullopt;
  // A channel the program computed answers no PID: it is marked `"derived": true`.
  const bool derived = channel.member("derived").is_true();
  // A driver's own reading carries its definition instead of a PID of the standard's.
  const bool custom = channel.member("custom").is_object();
  const auto time = shown_time(channel, sample_time);
  const Node ecu_value = channel.member("ecu");
  const Node pid_value = channel.member("pid");
  // A derived reading comes from no ECU's PID: what it does not name stays empty.
  auto ecu = derived && ecu_value.is_null() ? std::string() : hex_text(ecu_value, 0xFFFFFFFF, 3);
  // For a derived or custom channel the `pid` member is not judged at all, so whatever it holds
  // cannot fail the reading; otherwise it has to be a whole number from 0 to 255.
  auto pid = derived || custom ? std::string() : hex_text(pid_value, 0xFF, 2);
  auto value = channel.member("value").number_text();
  const auto key = channel.member("key").text();
  const auto name = channel.member("name").text();
  const auto unit = channel.member("unit").text();
  if (!time || !ecu || !pid || !value || !key || !name || !unit) return std::nullopt;
  // `key`, `name` and `unit` stay views into the sample's storage, while `ecu`, `pid` and `value`
  // are built here and owned by the reading.
  return ChannelReading{*time, std::move(*ecu), std::move(*pid),   *key,
                        *name, *unit,           std::move(*value), derived};
}

// Reads either a raw reply or a decoded value; time and ECU are required for both, and so is the
// PID unless the update is custom.
template <class Node>
std::optional<UpdateReading> update_reading(const Node& update) {
  if (!update.is_object()) return std::nullopt;
  // No fallback is given: an update has to carry its own time, unlike a channel.
  const auto time = shown_time(update, std::nullopt);
  auto ecu = hex_text(update.member("ecu"), 0xFFFFFFFF, 3);
  // Here the mark is the boolean `true`, while a channel's `custom` is an object; the two tests
  // are not interchangeable.
  const bool custom = update.member("custom").is_true();
  auto pid = custom ? std::string() : hex_text(update.member("pid"), 0xFF, 2);
  if (!time || !ecu || !pid) return std::nullopt;
  // Data that is not null decides the form: `key`, `unit` and `value` are then not looked at, and
  // data that is no string fails the update instead of being read as a decoded value.
  if (const Node data = update.member("data"); !data.is_null()) {
    const auto hex = data.text();
    if (!hex) return std::nullopt;
    return UpdateReading{*time, std::move(*ecu), std::move(*pid), {}, {}, std::string(*hex)};
  }
  auto value = update.member("value").number_text();
  const auto key = update.member("key").text();
  const auto unit = update.member("unit").text();
  if (!value || !key || !unit) return std::nullopt;
  return UpdateReading{*time, std::move(*ecu), std::move(*pid), *key, *unit, std::move(*value)};
}

// Fills `readings` in place. After a false return the lists may hold the entries read before the
// failing one, so callers must not use them.
template <class Node>
bool read_sample(const Node& sample, SampleReadings& readings) {
  // Clearing drops what the previous line, or an abandoned tape pass over this line, left behind,
  // and keeps the vectors' memory for the next sample.
  readings.channels.clear();
  readings.updates.clear();
  const Node obd = sample.member("extras").member("obd");
  if (!obd.is_object()) return false;
  const Node channels = obd.member("channels");
  const Node updates = obd.member("updates");
  // `channels` has to be an array, though it may be empty; `updates` may be missing or null, but
  // any other value that is no array refuses the sample.
  if (!channels.is_array() || !(updates.is_array() || updates.is_null())) return false;
  // An unreadable sample time is not a failure in itself: it only fails channels that have no time
  // of their own. It is set before the walk because the callback passes it on as the fallback.
  readings.time_ms = sample.member("timestamp_ms").whole_number();
  const bool read_channels = channels.each([&readings](const Node& channel) {
    auto reading = channel_reading(channel, readings.time_ms);
    if (reading) readings.channels.push_back(std::move(*reading));
    return reading.has_value();
  });
  if (!read_channels) return false;
  if (updates.is_null()) return true;
  return updates.each([&readings](const Node& update) {
    auto reading = update_reading(update);
    if (reading) readings.updates.push_back(std::move(*reading));
    return reading.has_value();
  });
}

}  // namespace

std::optional<std::string> iso_utc_millis(std::int64_t ms) {
  using namespace std::chrono;
  if (ms < kFirstIsoMs || ms > kLastIsoMs) return std::nullopt;
  const sys_time<milliseconds> time{milliseconds{ms}};
  // `floor` rounds towards the past, which keeps the time of day positive before 1970: -1 ms gives
  // the day 1969-12-31 and a clock of 23:59:59.999, where truncation would give 1970-01-01 and a
  // negative clock.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  char text[64];  // roomier than the 24 characters, for the compiler's range check
  static_cast<void>(std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count())));
  return std::string(text);
}

// The views in the result point into the caller's `sample`, which therefore has to outlive the
// readings.
std::optional<SampleReadings> sample_readings(const Json& sample) {
  SampleReadings readings;
  if (!read_sample(TreeNode(&sample), readings)) return std::nullopt;
  return readings;
}

const SampleReadings* SampleReader::read(std::string_view line) {
  if (tape_.read(line)) {
    bool untaken = false;
    const bool read = read_sample(TapeNode(tape_, JsonTape::kRoot, untaken), readings_);
    // The flag is looked at before the result, since a pass that met such a number says nothing
    // reliable about the line, whether it ended in true or false.
    if (!untaken) return read ? &readings_ : nullptr;
  }
  auto tree = recording_sample(line);
  if (!tree) return nullptr;
  // The tree moves into the member before it is read, because the views in `readings_` will point
  // into it and have to stay valid after this call returns.
  tree_ = std::move(*tree);
  return read_sample(TreeNode(&tree_), readings_) ? &readings_ : nullptr;
}

}  // namespace zelk
