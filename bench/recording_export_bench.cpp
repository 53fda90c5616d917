// export_recording_csv on a generated recording of one-second samples (40 channels and 200
// updates each, about 30 KB a line, as a busy vehicle gives), in both forms: the backend's peak
// resident memory while exporting against its idle figure (VmHWM reset just before each export;
// goal: within 20 MB), the rows and megabytes per second, and for every reading the time of a
// plain Python script writing the same rows (bench/plain_export.py) beside it, as a ratio
// (goal >= 5).
// Usage: recording_export_bench [megabytes, default 100]
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "main/event_sink.hpp"
#include "main/json/canonical_json.hpp"
#include "main/recordings/recording_commands.hpp"
#include "support/fixed_documents_folder.hpp"
#include "telemetry_sample.hpp"

namespace {

using zelk::Json;
namespace fs = std::filesystem;

// The recording's file name in main carries this same instant in nanoseconds, 1797366665000 *
// 1000000. Being fixed, it gives the same timestamps on each run.
constexpr std::int64_t kStartMs = 1797366665000;

std::string sample_line(std::int64_t second) {
  const std::int64_t now = kStartMs + second * 1000;
  // The value argument repeats every 100 lines, while the times keep advancing: for second 3,
  // `now` is 1797366668000 and the last argument is 1206344.
  Json channels = bench::sample_channels<Json>(
      40, "Channel name, ", static_cast<double>(second % 100), now - 900, 1203344 + second * 1000);
  // The second argument moves on by 200 a line, the number of updates in it: 0, 200, 400.
  Json updates = bench::sample_updates<Json>(200, second * 200, now - 1000);
  const Json sample = {{"schema_version", 1},
                       {"device_uuid", "bench-device"},
                       {"timestamp_ms", now},
                       {"location", nullptr},
                       {"health", {{"has_fix", false}}},
                       {"extras",
                        {{"source", "lomex-obd"},
                         {"app", "desktop"},
                         {"obd",
                          {{"schema_version", 1},
                           {"device_uuid", "bench-device"},
                           {"firmware", "bench"},
                           {"channels", std::move(channels)},
                           {"updates", std::move(updates)},
                           {"supported", Json::array()},
                           {"dropped_updates", 0}}}}}};
  // The newline ends the record, so one sample is one line of the recording.
  return zelk::canonical_json(sample) + "\n";
}

// One line of /proc/self/status, in kB.
long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon makes the whole field name match, not just a prefix of a longer one. strtol then
    // skips the padding before the number and stops at the unit.
    if (line.rfind(field + ":", 0) == 0)
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  // Reached when the file can't be read or has no such field.
  return -1;
}

// Counts the events and drops their payloads, so the sink itself keeps nothing that would add to
// the measured memory.
class CountingSink final : public zelk::EventSink {
 public:
  void emit(std::string_view, std::string, zelk::Delivery) override { ++count; }
  int count = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 100.0;
  const auto wanted = static_cast<std::uint64_t>(megabytes * 1024 * 1024);

  // mkdtemp overwrites the six X's in place, so it needs this writable string; afterwards
  // `pattern` holds the created directory's path.
  std::string pattern = (fs::temp_directory_path() / "zelk-export-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  // The export is given only the file's name, so the command has to find this folder itself,
  // starting from the Documents folder handed to it below.
  const fs::path folder = root / "Documents" / "ZelkOBD Recordings";
  fs::create_directories(folder);
  const std::string name = "zelk-obd-1797366665000000000.ndjson";
  {
    // The enclosing block closes the stream, so the whole recording is flushed before an export
    // reads it.
    std::ofstream out(folder / name, std::ios::binary);
    std::uint64_t written = 0;
    // Stops after the first line that reaches `wanted`, so the file may run over by less than one
    // line.
    for (std::int64_t second = 0; written < wanted; ++second) {
      const std::string line = sample_line(second);
      out << line;
      written += line.size();
    }
  }

  zelk::testing::FixedDocumentsFolder documents(root / "Documents");
  CountingSink events;
  zelk::Router router;
  zelk::ExportTargets targets;
  if (!zelk::install_recording_commands(router, documents, events, targets).ok()) return 1;

  // Returns the seconds the export took, or -1 if it failed. Both forms write to the same
  // export.csv, so its size is read before the next call.
  const auto export_as = [&](const char* form) -> double {
    const std::string args = Json{
        {"names", {name}},
        {"token", targets.issue(root / "export.csv")},
        {"form", form}}.dump();
    // The idle figure: what the process holds once the generator's memory is given back; the
    // high-water mark starts again from it.
    ::malloc_trim(0);
    // Writing 5 resets VmHWM to the current resident size. The temporary stream closes at the end
    // of this statement, so the reset has happened before the idle figure is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long idle_kb = status_kb("VmRSS");

    const auto start = std::chrono::steady_clock::now();
    const auto outcome = router.call("export_recording_csv", args);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // Read before the reply is parsed, so the benchmark's own JSON work stays out of the peak.
    const long peak_kb = status_kb("VmHWM");

    if (!outcome || !outcome->ok) {
      std::cerr << "export failed: " << (outcome ? outcome->body : "no command") << '\n';
      return -1;
    }
    const Json totals = Json::parse(outcome->body);
    const double rows = totals["rows"].get<double>();
    const double recording_mb = static_cast<double>(fs::file_size(folder / name)) / (1024 * 1024);
    const double csv_mb = static_cast<double>(fs::file_size(root / "export.csv")) / (1024 * 1024);
    std::cout << form << ": recording " << recording_mb << " MB -> CSV " << csv_mb << " MB, "
              << totals["rows"] << " rows, " << totals["skipped"] << " skipped, " << events.count
              << " progress events\n"
              << "  idle RSS " << idle_kb / 1024.0 << " MB, peak while exporting "
              << peak_kb / 1024.0 << " MB, growth " << (peak_kb - idle_kb) / 1024.0
              << " MB (goal <= 20 MB)\n"
              << "  time " << took.count() << " s, " << rows / took.count() << " rows/s, "
              << recording_mb / took.count() << " MB/s of recording\n";
    return took.count();
  };

  // Only this form's time is kept, because the plain script writes a row for every reading too. A
  // failure here skips the second export.
  const double every = export_as("every_reading");
  if (every < 0 || export_as("one_row_per_second") < 0) {
    fs::remove_all(root);
    return 1;
  }
  const std::string script = (fs::path(ZELK_BENCH_DIR) / "plain_export.py").string();
  // The quotes keep a path with a space, such as the recordings folder's, as one shell argument.
  const std::string command = "python3 '" + script + "' '" + (folder / name).string() + "' '" +
                              (root / "plain.csv").string() + "'";
  // std::system waits for the command, so this time includes starting the shell and the Python
  // interpreter.
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const std::chrono::duration<double> plain = std::chrono::steady_clock::now() - start;
  if (status != 0) {
    std::cerr << "the plain script failed: " << command << '\n';
    fs::remove_all(root);
    return 1;
  }
  // The ratio is plain time over export time: 10 s against 2 s gives 5.
  std::cout << "plain script (python3 json + csv), every reading: " << plain.count() << " s, "
            << fs::file_size(root / "plain.csv") / (1024.0 * 1024) << " MB of CSV\n"
            << "ratio: export " << plain.count() / every
            << "x as fast as the plain script (goal >= 5)\n";
  fs::remove_all(root);
  return 0;
}
