#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "main/recordings/recording_readings.hpp"

namespace zelk {

// The first row of a recording exported with every reading.
inline constexpr const char* kRecordingCsvHeader =
    "time,time_ms,ecu,pid,key,name,unit,value,raw,source";

// Rows held back to put the updates of neighbouring samples in time order. A sample's updates
// cover the second before it, so the rows of one sample (about 200 for a busy vehicle) are all
// that normally wait; past this bound the earliest are written, so a clock that keeps stepping
// back costs order, never memory.
inline constexpr std::size_t kReadingRowsHeld = 64 * 1024;

// The "every reading" form: one row per value update, in time order across samples, with the
// derived readings of each second. Columns as kRecordingCsvHeader: time, time_ms, ECU and PID as
// the program shows them (7E8, 0C), key, name, unit, the value as a number, the raw reply's hex
// for an update the interface passed on undecoded, and where the figure came from: "obd" for a
// reply to a PID, "derived" (with an empty PID) for a reading the program computed from others.
// A raw reply of a PID with a standard formula is decoded by it, so older recordings, whose
// interface passed more replies on raw, read as numbers too. Every row is named: a standard
// reading by the PID's standard name, whatever the device called it; another by its reading in
// the sample, else as it was last named, else by its key; a reply undecoded by "PID 1F".
class ReadingRows {
 public:
  // Takes a sample's rows and appends those that can no longer be overtaken; returns how many
  // rows the sample gave.
  std::size_t add(const SampleReadings& sample, std::string& out);
  // Appends what is still held.
  void finish(std::string& out);

 private:
  struct Row {
    std::int64_t time_ms;
    std::string text;
  };
  void write_until(std::int64_t time_ms, std::string& out);
  const std::string& time_text(std::int64_t time_ms);
  std::string name_of(const SampleReadings& sample, const UpdateReading& update);
  void remember_names(const SampleReadings& sample);

  std::vector<Row> held_;  // in time order
  std::vector<Row> incoming_;
  std::vector<Row> merged_;
  std::optional<std::int64_t> previous_sample_ms_;
  std::optional<std::int64_t> cached_second_;
  std::string cached_time_;
  // Each reading's name as a sample last gave it, by ECU and key; a file naming more readings
  // than a vehicle has keeps the first kNamesKept.
  static constexpr std::size_t kNamesKept = 4096;
  std::unordered_map<std::string, std::string> names_;
};

// Readings one row per second can hold as columns: well over what a vehicle's ECUs offer, and
// what a spreadsheet still opens.
inline constexpr std::size_t kMaxSecondColumns = 2048;

inline constexpr const char* kTooManyColumnsText =
    "This recording has more readings than one row per second can hold";

// The "one row per second" form: the recorded second in the first column, then one column per
// reading named "Name (unit)", in the order they first appear; a cell is empty when its reading
// had no value in that second. The columns are learnt from every sample first (`learn`), then
// the rows are written.
class SecondRows {
 public:
  // False once the recording has more readings than kMaxSecondColumns.
  bool learn(const SampleReadings& sample);
  void append_header(std::string& out) const;
  // Appends the sample's row; returns whether it gave one (a sample with no time gives none).
  bool append_row(const SampleReadings& sample, std::string& out);

 private:
  struct Column {
    std::string ecu;
    std::string key;
    std::string label;
  };
  std::optional<std::size_t> column_of(const ChannelReading& channel) const;

  std::vector<Column> columns_;
  std::vector<std::string> cells_;
  std::optional<std::int64_t> previous_sample_ms_;
};

}  // namespace zelk
