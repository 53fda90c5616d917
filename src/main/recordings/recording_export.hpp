#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "main/recordings/recording_files.hpp"

namespace zelk {

// Lets the export that is running be cancelled from another thread. A cancel while none runs
// does nothing, so it cannot reach an export started after it.
class ExportControl {
 public:
  void begin();
  void end();
  void cancel();
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  bool running_ = false;
  std::atomic<bool> cancelled_{false};
};

struct ExportProgress {
  std::uint64_t bytes_done;
  std::uint64_t bytes_total;
  std::uint64_t rows;
};

struct ExportTotals {
  std::uint64_t rows;
  std::uint64_t skipped;  // recording lines that gave no rows: not a sample, too long, cut off
};

using ProgressSink = std::function<void(const ExportProgress&)>;
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// Progress is told at the start, at the end, and in between at most this often.
inline constexpr std::chrono::milliseconds kExportProgressInterval{100};
// CSV text collected before it is written out.
inline constexpr std::size_t kExportWriteBytes = 64 * 1024;

inline constexpr const char* kExportCancelledText = "Export cancelled";
inline constexpr const char* kExportOntoItselfText = "Cannot export a recording onto itself";

enum class CsvForm {
  EveryReading,     // one row per value update, in time order (ReadingRows)
  OneRowPerSecond,  // a column per reading, a row per recorded second (SecondRows)
};

// The form named by the page: "every_reading" or "one_row_per_second".
std::optional<CsvForm> csv_form_named(std::string_view name);

// Streams the recording made of `parts` (the files of one drive, in order) as CSV in `form` to
// `target`, an absolute file path, in bounded memory. The text goes to a new file beside
// `target` that replaces it only once everything is written, so a cancelled or failed export
// leaves nothing behind and never a partial file under the chosen name.
Result<ExportTotals> export_recording_csv(const std::vector<OpenRecording>& parts,
                                          const std::filesystem::path& target, CsvForm form,
                                          ExportControl& control, const ProgressSink& progress,
                                          const SteadyNow& now);

}  // namespace zelk
