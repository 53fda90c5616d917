/*
 * Turns the channels of one recording sample into CSV rows. append_channel_rows finds the channel
 * array, has channel_row check and format each entry into a Row, and writes to the output only
 * once all of them have passed. The small helpers signal unusable data with nullopt or a null
 * pointer, and one unusable channel refuses the whole sample. Rows borrow some texts from the
 * sample, which must therefore stay unchanged until they are written.
 */
#include "main/recording_csv.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "main/canonical_json.hpp"
#include "main/csv_row.hpp"

namespace zelk {
namespace {

// 0000-01-01T00:00:00.000Z and 9999-12-31T23:59:59.999Z.
constexpr std::int64_t kFirstIsoMs = -62167219200000;
constexpr std::int64_t kLastIsoMs = 253402300799999;

// Accepts integers only, so 5.0 is refused. The unsigned case comes first because
// is_number_integer() is also true for unsigned values, and get<std::int64_t>() would wrap those
// above INT64_MAX.
std::optional<std::int64_t> whole_number(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// The format must take an unsigned long long. With "%03llX", 2024 becomes 7E8; with "%02llX", 12
// becomes 0C. The width is a minimum, so larger numbers get more digits.
std::optional<std::string> hex_text(const Json& value, std::int64_t max, const char* format) {
  const auto number = whole_number(value);
  if (!number || *number < 0 || *number > max) return std::nullopt;
  char text[20];
  static_cast<void>(
      std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(*number)));
  return std::string(text);
}

const std::string* text_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

// A null value (what a page writes for a number JSON cannot hold) is an empty field.
std::optional<std::string> value_text(const Json& value) {
  if (value.is_null()) return std::string();
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number_float()) {
    std::string text;
    write_canonical_double(value.get<double>(), text);
    return text;
  }
  // Strings, booleans, arrays and objects are refused, which differs from the empty text given for
  // null.
  return std::nullopt;
}

// The key, name and unit pointers refer to strings inside the sample; the std::string members are
// the row's own, and source points to a constant.
struct Row {
  std::string time;
  std::string time_ms;
  std::string ecu;
  std::string pid;
  const std::string* key;
  const std::string* name;
  const std::string* unit;
  std::string value;
  const char* source;
};

constexpr const char* kObdSource = "obd";
constexpr const char* kDerivedSource = "derived";

// A channel the program computed answers no PID: marked `"derived": true`, its PID is empty.
bool is_derived(const Json& channel) {
  const auto found = channel.find("derived");
  return found != channel.end() && found->is_boolean() && found->get<bool>();
}

std::optional<Row> channel_row(const Json& channel, std::optional<std::int64_t> sample_time) {
  if (!channel.is_object()) return std::nullopt;
  std::optional<std::int64_t> time = sample_time;
  // A channel's own timestamp replaces the sample's even when it is unusable: a text there refuses
  // the channel rather than falling back.
  if (const auto own = channel.find("timestamp_ms"); own != channel.end())
    time = whole_number(*own);
  if (!time) return std::nullopt;
  auto iso = iso_utc_millis(*time);
  // A missing member reads as null, which hex_text refuses.
  auto ecu = hex_text(channel.value("ecu", Json()), 0xFFFFFFFF, "%03llX");
  const bool derived = is_derived(channel);
  auto pid = derived ? std::optional<std::string>(std::string())
                     : hex_text(channel.value("pid", Json()), 0xFF, "%02llX");
  // Here a missing member also reads as null, but that gives an empty field.
  auto value = value_text(channel.value("value", Json()));
  const std::string* key = text_member(channel, "key");
  const std::string* name = text_member(channel, "name");
  const std::string* unit = text_member(channel, "unit");
  if (!iso || !ecu || !pid || !value || !key || !name || !unit) return std::nullopt;
  return Row{std::move(*iso),
             std::to_string(*time),
             std::move(*ecu),
             std::move(*pid),
             key,
             name,
             unit,
             std::move(*value),
             derived ? kDerivedSource : kObdSource};
}

const Json* channels_of(const Json& sample) {
  if (!sample.is_object()) return nullptr;
  const auto extras = sample.find("extras");
  if (extras == sample.end() || !extras->is_object()) return nullptr;
  const auto obd = extras->find("obd");
  if (obd == extras->end() || !obd->is_object()) return nullptr;
  const auto channels = obd->find("channels");
  if (channels == obd->end() || !channels->is_array()) return nullptr;
  return &*channels;
}

}  // namespace

std::optional<std::string> iso_utc_millis(std::int64_t ms) {
  using namespace std::chrono;
  if (ms < kFirstIsoMs || ms > kLastIsoMs) return std::nullopt;
  const sys_time<milliseconds> time{milliseconds{ms}};
  // floor rounds towards earlier days, so times before 1970 still get a clock that is not
  // negative: -1 ms is day -1 plus 86399999 ms, giving 1969-12-31T23:59:59.999Z.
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

std::optional<std::size_t> append_channel_rows(const Json& sample, std::string& out) {
  const Json* channels = channels_of(sample);
  if (channels == nullptr) return std::nullopt;
  // May be nullopt without harm as long as each channel has a timestamp of its own.
  const auto sample_time = whole_number(sample.value("timestamp_ms", Json()));
  // Every channel is checked before anything is written, so a sample goes in whole or not at all.
  std::vector<Row> rows;
  rows.reserve(channels->size());
  for (const Json& channel : *channels) {
    auto row = channel_row(channel, sample_time);
    if (!row) return std::nullopt;
    rows.push_back(std::move(*row));
  }
  for (const Row& row : rows) {
    append_csv_row(out, {row.time, row.time_ms, row.ecu, row.pid, *row.key, *row.name, *row.unit,
                         row.value, row.source});
  }
  // An empty channel array gives 0, which is distinct from the nullopt for a sample of the wrong
  // shape.
  return rows.size();
}

}  // namespace zelk
