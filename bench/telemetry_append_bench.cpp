// append_telemetry_log from call to bytes in the file: canonical serialisation plus the
// unbuffered write. A sample of about 4 KB, a one-second sample of 40 channels and 200 updates
// (about 30 KB) and a sample near the 512,000-byte line limit. Each call is timed on its own; the
// counters give the median and p99 per call in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "main/canonical_json.hpp"
#include "main/file_commands.hpp"

namespace {

using zelk::Json;
namespace fs = std::filesystem;

Json sample_of(int channel_count, int update_count) {
  const char* keys[] = {"rpm",      "speed", "coolant", "intake_temp", "maf",
                        "throttle", "load",  "stft_b1", "ltft_b1",     "timing_advance"};
  Json channels = Json::array();
  for (int i = 0; i < channel_count; ++i) {
    channels.push_back({{"ecu", 2024 + i % 2},
                        {"pid", 4 + i},
                        {"key", std::string(keys[i % 10]) + (i >= 10 ? std::to_string(i) : "")},
                        {"name", "Channel name " + std::to_string(i)},
                        {"unit", i % 3 == 0 ? "°C" : "rpm"},
                        {"value", 812.25 + i * 1.5},
                        {"timestamp_ms", 1700000000000 + i},
                        {"device_ts_ms", 1203344 + i}});
  }
  Json updates = Json::array();
  for (int i = 0; i < update_count; ++i) {
    Json entry = {{"sequence", 5000 + i},
                  {"timestamp_ms", 1700000000000 + i * 5},
                  {"device_ts_ms", 1203344 + i * 5},
                  {"ecu", 2024},
                  {"pid", 12 + i % 2}};
    if (i % 2 == 0) {
      entry["data"] = "410C1A2B";
    } else {
      entry["key"] = "speed";
      entry["value"] = 42 + i % 7;
      entry["unit"] = "km/h";
    }
    updates.push_back(std::move(entry));
  }
  Json obd = {{"schema_version", 1},
              {"device_uuid", "5f0c2a1e-8d3b-4c1e-9a77-2b1d3e4f5a6b"},
              {"firmware", "1.4.2"},
              {"poll_interval_ms", 100},
              {"priority_hz", 10},
              {"channels", std::move(channels)},
              {"updates", std::move(updates)},
              {"supported", Json::array({{{"ecu", 2024}, {"page", 0}, {"mask", 3197591552u}},
                                         {{"ecu", 2024}, {"page", 32}, {"mask", 2685403137u}}})},
              {"dropped_updates", 0},
              {"status", {{"v", 1}, {"type", "status"}, {"frames", 18231}, {"paused", false}}}};
  return {{"timestamp_ms", 1700000001000},
          {"schema_version", 1},
          {"device_uuid", "5f0c2a1e-8d3b-4c1e-9a77-2b1d3e4f5a6b"},
          {"location", nullptr},
          {"health", {{"has_fix", false}}},
          {"extras", {{"source", "lomex-obd"}, {"app", "desktop"}, {"obd", std::move(obd)}}}};
}

// A sample whose line is just under 500 KB: many updates, as after a long burst.
Json large_sample() {
  Json sample = sample_of(40, 200);
  Json& updates = sample["extras"]["obd"]["updates"];
  const Json one = updates[0];
  while (zelk::canonical_json(sample).size() < 500000) {
    for (int i = 0; i < 100; ++i) updates.push_back(one);
  }
  while (zelk::canonical_json(sample).size() > 500000) updates.erase(updates.size() - 1);
  return sample;
}

fs::path make_scratch_dir() {
  std::string pattern = (fs::temp_directory_path() / "zelk-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// A recording in a scratch Documents folder, removed afterwards. The folder exists before the
// Documents seam that points at it is built.
class ScratchRecording {
 public:
  ScratchRecording() {
    install_file_commands(router_, log_, telemetry_, documents_);
    if (!telemetry_.start(documents_).ok()) std::abort();
  }
  ~ScratchRecording() {
    telemetry_.stop();
    fs::remove_all(dir_);
  }
  zelk::TelemetryLogState& telemetry() { return telemetry_; }
  zelk::Router& router() { return router_; }

 private:
  fs::path dir_ = make_scratch_dir();
  zelk::FixedDocumentsFolder documents_{dir_};
  zelk::LogState log_;
  zelk::TelemetryLogState telemetry_;
  zelk::Router router_;
};

void report_per_call(benchmark::State& state, std::vector<double>& micros, std::size_t bytes) {
  std::sort(micros.begin(), micros.end());
  state.counters["min_us"] = micros.front();  // the machine's best case, free of other load
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["line_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

template <class Call>
void time_calls(benchmark::State& state, std::size_t bytes, Call call) {
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    call();
    const auto end = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
  }
  report_per_call(state, micros, bytes);
}

// The command's own work, on the sample as the bridge hands it over (already parsed).
void BM_AppendParsed(benchmark::State& state, const Json& sample) {
  ScratchRecording recording;
  const std::size_t bytes = zelk::canonical_json(sample).size();
  time_calls(state, bytes, [&] {
    if (!recording.telemetry().append(sample).ok()) std::abort();
  });
}

// The whole bridge call: JSON text in, argument check, append.
void BM_AppendThroughRouter(benchmark::State& state, const Json& sample) {
  ScratchRecording recording;
  const std::string args = Json{{"sample", sample}}.dump();
  const std::size_t bytes = zelk::canonical_json(sample).size();
  time_calls(state, bytes, [&] {
    if (!recording.router().call("append_telemetry_log", args)->ok) std::abort();
  });
}

// The one-second sample of 40 channels and 200 updates, and one of about 4 KB.
const Json kTypical = sample_of(40, 200);
const Json kSmall = sample_of(10, 12);
const Json kLarge = large_sample();

// Fixed iteration counts keep the scratch files small (about 100 MB at most).
BENCHMARK_CAPTURE(BM_AppendParsed, about_4kb, kSmall)->Iterations(5000);
BENCHMARK_CAPTURE(BM_AppendThroughRouter, about_4kb, kSmall)->Iterations(5000);
BENCHMARK_CAPTURE(BM_AppendParsed, typical, kTypical)->Iterations(5000);
BENCHMARK_CAPTURE(BM_AppendThroughRouter, typical, kTypical)->Iterations(5000);
BENCHMARK_CAPTURE(BM_AppendParsed, large_500kb, kLarge)->Iterations(200);
BENCHMARK_CAPTURE(BM_AppendThroughRouter, large_500kb, kLarge)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
