#include "main/recordings/recording_export.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "base/errno_text.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "main/line_reader.hpp"
#include "main/recordings/recording_chunk.hpp"
#include "main/recordings/recording_csv.hpp"
#include "main/recordings/telemetry_log_state.hpp"

namespace zelk {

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
  if (running_) cancelled_ = true;
}

namespace {

namespace fs = std::filesystem;

// Tries for a free name beside the target before giving up.
constexpr int kTemporaryNameTries = 100;

// The file being written is named in this short form whatever the target is called, so it fits
// the file system's name limit whenever the target's name does; it stays locked while written.
constexpr std::string_view kPartPrefix = ".zelk-obd-export-";
constexpr std::string_view kPartSuffix = ".part";

Status system_failure(int error) {
  return Status::failure(system_error_text(error), ErrorKind::System);
}

bool is_part_name(std::string_view name) {
  return name.size() > kPartPrefix.size() + kPartSuffix.size() &&
         name.substr(0, kPartPrefix.size()) == kPartPrefix &&
         name.substr(name.size() - kPartSuffix.size()) == kPartSuffix;
}

// Removes what exports killed part-way (SIGKILL, a power cut) left in `folder`: a part file
// whose lock can be taken has no export writing it any more.
void remove_abandoned_parts(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!is_part_name(name)) continue;
    const UniqueFd part(
        ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!part.valid() || ::fstat(part.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(part.get(), LOCK_EX | LOCK_NB) == 0) ::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// The file the CSV is written to until it is complete; removed unless it was put in place.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
    fd_.reset();
  }

  // A file that replaces another keeps its permission bits: a 0600 file stays 0600.
  Status create_beside(const fs::path& target) {
    static std::atomic<unsigned> serial{0};
    struct stat existing {};
    const bool replaces = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
      const fs::path path =
          target.parent_path() / (std::string(kPartPrefix) + std::to_string(::getpid()) + "-" +
                                  std::to_string(++serial) + std::string(kPartSuffix));
      const int fd =
          ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replaces ? 0600 : 0666);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) return system_failure(errno);
      fd_.reset(fd);
      path_ = path;
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return system_failure(errno);
      if (replaces && ::fchmod(fd, existing.st_mode & 07777) != 0) return system_failure(errno);
      return ok_status();
    }
    return system_failure(EEXIST);
  }

  Status write(std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd_.get(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return system_failure(errno);
      done += static_cast<std::size_t>(n);
    }
    text.clear();
    return ok_status();
  }

  // Flushes to the disk and puts the file in place of `target`.
  Status place_as(const fs::path& target) {
    if (::fsync(fd_.get()) != 0) return system_failure(errno);
    // Renamed while still locked, so no other export takes it for an abandoned part.
    if (::rename(path_.c_str(), target.c_str()) != 0) return system_failure(errno);
    path_.clear();
    fd_.reset();
    return ok_status();
  }

 private:
  UniqueFd fd_;
  fs::path path_;
};

Status check_target(const OpenRecording& recording, const fs::path& target) {
  if (!target.is_absolute() || !target.has_filename()) {
    return Status::failure("Cannot export to " + utf8_lossy(target.native()) +
                           ": not an absolute file path");
  }
  struct stat source {};
  struct stat existing {};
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
      LineReader reader(part.fd.get(), 0, part.size, kMaxRecordingLineBytes);
      for (;;) {
        if (control_.cancelled()) return Status::failure(kExportCancelledText);
        auto item = reader.next();
        if (!item.ok()) return Status::failure(item.error(), item.error_kind());
        if (!item.value()) break;
        std::optional<std::size_t> rows;
        if (item.value()->kind == LineReader::Kind::Line) {
          if (const SampleReadings* readings = reader_.read(item.value()->text)) {
            rows = take(*readings);
          }
        }
        if (rows) {
          totals_.rows += *rows;
        } else {
          ++totals_.skipped;
        }
        if (Status flushed = flush(); !flushed.ok()) return flushed;
        if (const auto at = now_(); at - last_told_ >= kExportProgressInterval) {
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
    if (const Status checked = check_target(part, target); !checked.ok()) return fail(checked);
  }
  remove_abandoned_parts(target.parent_path());
  TemporaryFile file;
  if (const Status created = file.create_beside(target); !created.ok()) return fail(created);

  std::uint64_t size = 0;
  for (const OpenRecording& part : parts) size += part.size;
  // One row per second reads the parts twice: once for the columns, once for the rows.
  const std::uint64_t passes = form == CsvForm::OneRowPerSecond ? 2 : 1;
  const std::uint64_t total = size * passes;
  ExportTotals totals{0, 0};
  progress({0, total, 0});
  std::string text;
  text.reserve(kExportWriteBytes + 4096);
  const auto flush = [&text, &file]() -> Status {
    if (text.size() < kExportWriteBytes) return ok_status();
    return file.write(text);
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
    if (read.ok()) rows.finish(text);
  } else {
    SecondRows rows;
    bool fits = true;
    ExportTotals learning{0, 0};
    read = PartsPass(parts, control, progress, now, learning, 0, total)
               .run(
                   [&](const SampleReadings& s) -> std::optional<std::size_t> {
                     fits = fits && rows.learn(s);
                     return 0;
                   },
                   no_flush);
    if (read.ok() && !fits) return Totals::failure(kTooManyColumnsText);
    if (read.ok()) {
      rows.append_header(text);
      read = PartsPass(parts, control, progress, now, totals, size, total)
                 .run(
                     [&](const SampleReadings& s) -> std::optional<std::size_t> {
                       return rows.append_row(s, text) ? 1 : 0;
                     },
                     flush);
    }
  }
  if (!read.ok()) return fail(read);
  if (const Status written = file.write(text); !written.ok()) return fail(written);
  if (control.cancelled()) return Totals::failure(kExportCancelledText);
  if (const Status placed = file.place_as(target); !placed.ok()) return fail(placed);
  progress({total, total, totals.rows});
  return totals;
}

}  // namespace zelk
