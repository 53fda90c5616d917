/*
 * Turns parsed samples into CSV text in two forms. ReadingRows writes a row per update: `add`
 * builds a sample's rows, sorts them, merges them with those held from earlier samples and appends
 * what is settled, and `finish` must follow the last sample or the held rows are lost. SecondRows
 * writes a row per sample and needs two passes: `learn` on every sample, then the header, then
 * `append_row`. Both remember the previous sample's time to tell fresh values from carried ones,
 * so samples must come in file order.
 */
#include "main/recordings/recording_csv.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <span>

#include "main/recordings/csv_row.hpp"
#include "obd/mode01.hpp"

namespace zelk {
namespace {

constexpr std::string_view kObdSource = "obd";
constexpr std::string_view kDerivedSource = "derived";

// Matches on key and ECU together, since two ECUs can report the same key. The pointer leads into
// `sample` and is valid only as long as its channels are.
const ChannelReading* channel_for(const SampleReadings& sample, const UpdateReading& update) {
  for (const ChannelReading& channel : sample.channels) {
    if (channel.key == update.key && channel.ecu == update.ecu) return &channel;
  }
  return nullptr;
}

// Whether a channel's value came in the sample's own second: after the sample before it (the
// recorder takes each second's values from where the last sample ended), or within a second of
// it for the first.
bool fresh_in(const ChannelReading& channel, std::int64_t sample_ms,
              std::optional<std::int64_t> previous_ms) {
  // With the previous sample at 5000 and this one at 6000, times 5001 to 6000 are fresh. If the
  // previous sample is not earlier, say 7000 after a clock step, the window falls back to the
  // second before this sample, again 5001 to 6000.
  const std::int64_t since =
      previous_ms && *previous_ms < sample_ms ? *previous_ms : sample_ms - 1000;
  return channel.time_ms > since && channel.time_ms <= sample_ms;
}

// Strictly less, as stable_sort and merge require: rows of equal time count as equivalent and keep
// the order they came in.
bool earlier(std::int64_t a, std::int64_t b) { return a < b; }

std::optional<std::uint32_t> hex_number(std::string_view text) {
  std::uint32_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n, 16);
  // The whole text must be hex digits: "1F" gives 31, while "1G", an empty text or a number over
  // 32 bits gives nullopt.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

// A raw Mode 01 reply ("411F0053") as its PID's standard reading, when it has one.
struct DecodedReply {
  obd::PidDecoder decoder;
  std::string value;
};

std::optional<DecodedReply> decoded_reply(const UpdateReading& update) {
  const auto pid = hex_number(update.pid);
  const std::string_view hex = update.value;
  // Four digits are the least that fill the two bytes examined below, and an odd count cannot be
  // split into bytes.
  if (!pid || hex.size() < 4 || hex.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t at = 0; at < hex.size(); at += 2) {
    const auto byte = hex_number(hex.substr(at, 2));
    if (!byte) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*byte));
  }
  // The reply must echo the PID it is filed under. For "411F0053" under PID "1F" the bytes are 41
  // 1F 00 53, and 00 53 go on to be decoded. Since a byte equals *pid here, the casts to uint8_t
  // below lose nothing.
  if (bytes[0] != 0x41 || bytes[1] != *pid) return std::nullopt;
  const auto decoder = obd::decoder_for(static_cast<std::uint8_t>(*pid));
  const auto value = obd::decode_pid(static_cast<std::uint8_t>(*pid), std::span(bytes).subspan(2));
  if (!decoder || !value) return std::nullopt;
  char text[32];
  // to_chars ignores the locale, so the decimal sign is a point on every system. It writes no
  // terminating zero, hence the string is built from the range.
  const auto [end, error] = std::to_chars(text, text + sizeof text, *value);
  if (error != std::errc()) return std::nullopt;
  return DecodedReply{*decoder, std::string(text, end)};
}

std::string name_key(std::string_view ecu, std::string_view key) {
  std::string id(ecu);
  id += ':';
  id += key;
  return id;
}

}  // namespace

void ReadingRows::remember_names(const SampleReadings& sample) {
  for (const ChannelReading& channel : sample.channels) {
    if (channel.name.empty()) continue;
    std::string id = name_key(channel.ecu, channel.key);
    const auto found = names_.find(id);
    // A known reading takes its newest name even when the map is full; the limit only keeps new
    // readings out.
    if (found != names_.end()) {
      if (found->second != channel.name) found->second = channel.name;
    } else if (names_.size() < kNamesKept) {
      names_.emplace(std::move(id), channel.name);
    }
  }
}

std::string ReadingRows::name_of(const SampleReadings& sample, const UpdateReading& update) {
  const auto pid = hex_number(update.pid);
  // The range check comes before the cast, which would otherwise turn a PID of 10C into 0C and
  // give it the wrong name.
  const auto decoder =
      pid && *pid <= 0xFF ? obd::decoder_for(static_cast<std::uint8_t>(*pid)) : std::nullopt;
  // The standard name applies only if the key agrees too, so another reading under the same PID
  // keeps its own name.
  if (decoder && decoder->key == update.key) return std::string(decoder->name);
  if (const ChannelReading* channel = channel_for(sample, update))
    return std::string(channel->name);
  if (const auto found = names_.find(name_key(update.ecu, update.key)); found != names_.end()) {
    return found->second;
  }
  return std::string(update.key);
}

std::size_t ReadingRows::add(const SampleReadings& sample, std::string& out) {
  incoming_.clear();
  // Builds the row's text at once and keeps only the time beside it for sorting. The ten fields
  // must stay in the column order of kRecordingCsvHeader.
  const auto row = [this](std::int64_t time_ms, std::string_view ecu, std::string_view pid,
                          std::string_view key, std::string_view name, std::string_view unit,
                          std::string_view value, std::string_view raw, std::string_view source) {
    std::string text;
    const std::string& iso = time_text(time_ms);
    const std::string ms = std::to_string(time_ms);
    const std::array<CsvField, 10> fields{iso,  CsvField::number(ms),   ecu, pid,   key, name,
                                          unit, CsvField::value(value), raw, source};
    append_csv_row(text, fields);
    incoming_.push_back({time_ms, std::move(text)});
  };
  // Done before any row is built, so name_of can fall back on names from this sample as well as
  // earlier ones.
  remember_names(sample);
  // An update with a key has its value and no raw text; a raw reply that decodes has both; any
  // other keeps only its raw text, with key, unit and value empty.
  for (const UpdateReading& update : sample.updates) {
    if (!update.key.empty()) {
      row(update.time_ms, update.ecu, update.pid, update.key, name_of(sample, update), update.unit,
          update.value, {}, kObdSource);
    } else if (const auto decoded = decoded_reply(update)) {
      const obd::PidDecoder& d = decoded->decoder;
      row(update.time_ms, update.ecu, update.pid, d.key, d.name, d.unit, decoded->value,
          update.value, kObdSource);
    } else {
      row(update.time_ms, update.ecu, update.pid, {}, "PID " + update.pid, {}, {}, update.value,
          kObdSource);
    }
  }
  if (sample.time_ms) {
    for (const ChannelReading& channel : sample.channels) {
      // A sample can repeat a derived value computed earlier; the freshness test keeps it from
      // being written again for each sample.
      if (!channel.derived || !fresh_in(channel, *sample.time_ms, previous_sample_ms_)) continue;
      row(channel.time_ms, channel.ecu, channel.pid, channel.key, channel.name, channel.unit,
          channel.value, {}, kDerivedSource);
    }
    previous_sample_ms_ = sample.time_ms;
  }
  const std::size_t rows = incoming_.size();
  if (rows == 0) return 0;
  std::stable_sort(incoming_.begin(), incoming_.end(),
                   [](const Row& a, const Row& b) { return earlier(a.time_ms, b.time_ms); });
  // What is held and comes no later than this sample's first row can no longer be overtaken,
  // unless the interface's clock steps back.
  const std::int64_t first = incoming_.front().time_ms;
  // If rows at 1000, 2000 and 2500 are held and the first new one is at 2000, the first two are
  // written and 2500 waits to be merged.
  write_until(first, out);
  merged_.clear();
  // Both inputs are already in time order, as merge requires. On equal times the held row goes
  // first, so earlier samples stay ahead.
  std::merge(std::make_move_iterator(held_.begin()), std::make_move_iterator(held_.end()),
             std::make_move_iterator(incoming_.begin()), std::make_move_iterator(incoming_.end()),
             std::back_inserter(merged_),
             [](const Row& a, const Row& b) { return earlier(a.time_ms, b.time_ms); });
  held_.swap(merged_);
  std::size_t written = 0;
  while (held_.size() - written > kReadingRowsHeld) out.append(held_[written++].text);
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(written));
  return rows;
}

// Rows of one second share all of the time but its milliseconds.
const std::string& ReadingRows::time_text(std::int64_t time_ms) {
  // Rounds down for times before 1970 too: -1 gives second -1 and 999 ms, where plain division
  // would give second 0 and a negative remainder.
  const std::int64_t second = time_ms >= 0 ? time_ms / 1000 : -((-time_ms + 999) / 1000);
  if (!cached_second_ || *cached_second_ != second) {
    cached_second_ = second;
    cached_time_ = *iso_utc_millis(second * 1000);  // times were checked when the sample was read
  }
  const auto ms = static_cast<int>(time_ms - second * 1000);
  const std::size_t digits = cached_time_.size() - 4;  // "000Z"
  // Overwrites the three digits in place. The returned reference is to this one buffer, so the
  // next call changes its text.
  cached_time_[digits] = static_cast<char>('0' + ms / 100);
  cached_time_[digits + 1] = static_cast<char>('0' + ms / 10 % 10);
  cached_time_[digits + 2] = static_cast<char>('0' + ms % 10);
  return cached_time_;
}

void ReadingRows::write_until(std::int64_t time_ms, std::string& out) {
  std::size_t written = 0;
  while (written < held_.size() && held_[written].time_ms <= time_ms) {
    out.append(held_[written++].text);
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(written));
}

void ReadingRows::finish(std::string& out) {
  for (const Row& row : held_) out.append(row.text);
  held_.clear();
}

std::optional<std::size_t> SecondRows::column_of(const ChannelReading& channel) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].key == channel.key && columns_[i].ecu == channel.ecu) return i;
  }
  return std::nullopt;
}

// A reading that already has a column costs nothing, so a full table still accepts samples with
// known readings. On false, the columns added so far remain.
bool SecondRows::learn(const SampleReadings& sample) {
  for (const ChannelReading& channel : sample.channels) {
    if (column_of(channel)) continue;
    if (columns_.size() == kMaxSecondColumns) return false;
    std::string label = std::string(channel.name) + " (" + std::string(channel.unit) + ")";
    // The same reading from a second ECU is told apart by that ECU.
    const bool taken = std::any_of(columns_.begin(), columns_.end(),
                                   [&label](const Column& c) { return c.label == label; });
    // A second "Speed (km/h)" from 7E9 becomes "Speed (km/h) 7E9"; the first keeps its plain
    // label.
    if (taken) label += " " + channel.ecu;
    columns_.push_back({channel.ecu, std::string(channel.key), std::move(label)});
  }
  return true;
}

void SecondRows::append_header(std::string& out) const {
  std::vector<CsvField> fields{"time"};
  for (const Column& column : columns_) fields.emplace_back(column.label);
  append_csv_row(out, fields);
}

bool SecondRows::append_row(const SampleReadings& sample, std::string& out) {
  if (!sample.time_ms) return false;
  const auto iso = iso_utc_millis(*sample.time_ms);
  if (!iso) return false;
  // Sized by the learnt columns, so each row is as wide as the header, and emptied so no value
  // carries over from the row before.
  cells_.assign(columns_.size(), std::string());
  for (const ChannelReading& channel : sample.channels) {
    if (!fresh_in(channel, *sample.time_ms, previous_sample_ms_)) continue;
    if (const auto column = column_of(channel)) cells_[*column] = channel.value;
  }
  // Set after the loop, because fresh_in has to compare with the sample before this one.
  previous_sample_ms_ = sample.time_ms;
  std::vector<CsvField> fields{*iso};
  for (const std::string& cell : cells_) fields.push_back(CsvField::value(cell));
  append_csv_row(out, fields);
  return true;
}

}  // namespace zelk
