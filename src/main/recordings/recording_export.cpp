/*
 * Exports one or more recordings, read in turn as one drive, to a single CSV file.
 * export_recording_csv checks the target, creates a file beside it, and lets PartsPass feed each
 * sample to a row builder that appends to a shared text buffer, which is flushed in blocks. The
 * file is put in the target's place only after everything is written and no cancel is seen.
 * ExportControl carries the cancel from another thread under its mutex; PartsPass looks at it
 * before each line.
 */
#include "main/recordings/recording_export.hpp"

#include <sys/stat.h>

#include <string>

#include "base/utf8.hpp"
#include "main/files/replacing_file.hpp"
#include "main/recordings/line_reader.hpp"
#include "main/recordings/recording_chunk.hpp"
#include "main/recordings/recording_csv.hpp"
#include "main/recordings/telemetry_log_state.hpp"

namespace zelk {

// Clears any cancel left from before, so each export starts with a clean flag.
void ExportControl::begin() {
  std::lock_guard lock(mutex_);
  running_ = true;
  cancelled_ = false;
}

void ExportControl::end() {
  std::lock_guard lock(mutex_);
  running_ = false;
  cancelled_ = false;
}

void ExportControl::cancel() {
  std::lock_guard lock(mutex_);
  // Ignored when nothing runs, so a late cancel cannot end the next export.
  if (running_) cancelled_ = true;
}

namespace {

namespace fs = std::filesystem;

Status check_target(const OpenRecording& recording, const fs::path& target) {
  if (!target.is_absolute() || !target.has_filename()) {
    return Status::failure("Cannot export to " + utf8_lossy(target.native()) +
                           ": not an absolute file path");
  }
  struct stat source {};
  struct stat existing {};
  // Compares device and inode rather than paths, so a recording reached through a link or another
  // spelling is still recognised. A target that does not exist yet makes `stat` fail, which passes
  // the check.
  if (::fstat(recording.fd.get(), &source) == 0 && ::stat(target.c_str(), &existing) == 0 &&
      source.st_dev == existing.st_dev && source.st_ino == existing.st_ino) {
    return Status::failure(kExportOntoItselfText);
  }
  return ok_status();
}

}  // namespace

namespace {

// Reads every sample of the parts in turn, handing each to `take`, which answers how many rows
// it gave (nullopt: none it could use, counted as skipped), and tells the progress on the way.
class PartsPass {
 public:
  // Keeps references to its arguments, so they must outlive the pass. `bytes_before` is what
  // earlier passes have read, and the clock is read here so that the first progress waits a full
  // interval.
  PartsPass(const std::vector<OpenRecording>& parts, ExportControl& control,
            const ProgressSink& progress, const SteadyNow& now, ExportTotals& totals,
            std::uint64_t bytes_before, std::uint64_t bytes_total)
      : parts_(parts),
        control_(control),
        progress_(progress),
        now_(now),
        totals_(totals),
        bytes_before_(bytes_before),
        bytes_total_(bytes_total),
        last_told_(now()) {}

  template <class Take, class Flush>
  Status run(const Take& take, const Flush& flush) {
    std::uint64_t done = bytes_before_;
    for (const OpenRecording& part : parts_) {
      // Reads up to part.size, the same figure the progress total is summed from.
      LineReader reader(part.fd.get(), 0, part.size, kMaxRecordingLineBytes);
      for (;;) {
        if (control_.cancelled()) return Status::failure(kExportCancelledText);
        auto item = reader.next();
        if (!item.ok()) return Status::failure(item.error(), item.error_kind());
        // An empty item without an error is the end of this part; the next part follows.
        if (!item.value()) break;
        std::optional<std::size_t> rows;
        if (item.value()->kind == LineReader::Kind::Line) {
          if (const SampleReadings* readings = reader_.read(item.value()->text)) {
            rows = take(*readings);
          }
        }
        // Zero rows and nullopt differ: a readable sample that gives no row adds nothing, while a
        // line that is not a usable sample counts as skipped.
        if (rows) {
          totals_.rows += *rows;
        } else {
          ++totals_.skipped;
        }
        if (Status flushed = flush(); !flushed.ok()) return flushed;
        if (const auto at = now_(); at - last_told_ >= kExportProgressInterval) {
          // In the second pass over 300 bytes `done` starts at 300, so an offset of 50 is told as
          // 350 of 600.
          progress_({done + reader.offset(), bytes_total_, totals_.rows});
          last_told_ = at;
        }
      }
      done += part.size;
    }
    return ok_status();
  }

 private:
  const std::vector<OpenRecording>& parts_;
  ExportControl& control_;
  const ProgressSink& progress_;
  const SteadyNow& now_;
  ExportTotals& totals_;
  std::uint64_t bytes_before_;
  std::uint64_t bytes_total_;
  std::chrono::steady_clock::time_point last_told_;
  SampleReader reader_;
};

}  // namespace

std::optional<CsvForm> csv_form_named(std::string_view name) {
  if (name == "every_reading") return CsvForm::EveryReading;
  if (name == "one_row_per_second") return CsvForm::OneRowPerSecond;
  return std::nullopt;
}

Result<ExportTotals> export_recording_csv(const std::vector<OpenRecording>& parts,
                                          const fs::path& target, CsvForm form,
                                          ExportControl& control, const ProgressSink& progress,
                                          const SteadyNow& now) {
  using Totals = Result<ExportTotals>;
  const auto fail = [](const Status& status) {
    return Totals::failure(status.error(), status.error_kind());
  };
  for (const OpenRecording& part : parts) {
    // Every part is checked before anything is created, so a refused target leaves no new file
    // behind.
    if (const Status checked = check_target(part, target); !checked.ok()) return fail(checked);
  }
  // Runs before this export creates its own file, which therefore cannot be among those removed.
  remove_abandoned_parts(target.parent_path());
  ReplacingFile file;
  if (const Status created = file.create_beside(target); !created.ok()) return fail(created);

  std::uint64_t size = 0;
  for (const OpenRecording& part : parts) size += part.size;
  // One row per second reads the parts twice: once for the columns, once for the rows.
  const std::uint64_t passes = form == CsvForm::OneRowPerSecond ? 2 : 1;
  const std::uint64_t total = size * passes;
  ExportTotals totals{0, 0};
  progress({0, total, 0});
  std::string text;
  // The extra room takes the rows that carry the text past the flush threshold, usually without
  // growing the buffer.
  text.reserve(kExportWriteBytes + 4096);
  const auto flush = [&text, &file]() -> Status {
    // Text under the threshold stays in the buffer; the write after the last pass takes the rest.
    if (text.size() < kExportWriteBytes) return ok_status();
    Status written = file.write(text);
    text.clear();
    return written;
  };
  const auto no_flush = [] { return ok_status(); };

  Status read = ok_status();
  if (form == CsvForm::EveryReading) {
    text.append(kRecordingCsvHeader).append("\r\n");
    ReadingRows rows;
    read = PartsPass(parts, control, progress, now, totals, 0, total)
               .run(
                   [&](const SampleReadings& s) -> std::optional<std::size_t> {
                     return rows.add(s, text);
                   },
                   flush);
    // Adds the rows still held for ordering. They were counted when their sample was added, so the
    // totals do not change.
    if (read.ok()) rows.finish(text);
  } else {
    SecondRows rows;
    bool fits = true;
    // The column pass has totals of its own, or each skipped line would be counted twice.
    ExportTotals learning{0, 0};
    read = PartsPass(parts, control, progress, now, learning, 0, total)
               .run(
                   [&](const SampleReadings& s) -> std::optional<std::size_t> {
                     // Once a sample does not fit, `fits` stays false and learn is no longer
                     // called.
                     fits = fits && rows.learn(s);
                     return 0;
                   },
                   no_flush);
    // A read error or a cancel goes ahead of this message and is reported below.
    if (read.ok() && !fits) return Totals::failure(kTooManyColumnsText);
    if (read.ok()) {
      rows.append_header(text);
      read = PartsPass(parts, control, progress, now, totals, size, total)
                 .run(
                     [&](const SampleReadings& s) -> std::optional<std::size_t> {
                       // A sample with no time gives 0, not nullopt, so it is not counted as
                       // skipped.
                       return rows.append_row(s, text) ? 1 : 0;
                     },
                     flush);
    }
  }
  if (!read.ok()) return fail(read);
  if (const Status written = file.write(text); !written.ok()) return fail(written);
  // The last point at which a cancel counts: it catches one that came after the last line was
  // read, before the target is replaced.
  if (control.cancelled()) return Totals::failure(kExportCancelledText);
  if (const Status placed = file.place_as(target); !placed.ok()) return fail(placed);
  // Tells the end explicitly, since the interval may have held back the last progress of the pass.
  progress({total, total, totals.rows});
  return totals;
}

}  // namespace zelk
