// append_telemetry_log from call to bytes in the file: canonical serialisation plus the
// unbuffered write. A sample of about 4 KB, a one-second sample of 40 channels and 200 updates
// (about 30 KB) and a sample near the 512,000-byte line limit. Each call is timed on its own; the
// counters give the median and p99 per call in microseconds. Each size is timed twice: the
// command on the sample already parsed (direct), and the whole bridge call from the page's
// message text to the reply (through the router), with the ratio of the two medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "main/json/canonical_json.hpp"
#include "main/recordings/telemetry_log_commands.hpp"
#include "shell/bridge_envelope.hpp"
#include "support/fixed_documents_folder.hpp"
#include "telemetry_sample.hpp"

namespace {

using zelk::Json;
using OrderedJson = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Built with either JSON type: the ordered one keeps members in the order written here, as the
// page's JSON.stringify does, so the message text is not already in the line's key order.
template <class J = Json>
J sample_of(int channel_count, int update_count) {
  J channels = bench::sample_channels<J>(channel_count, "Channel name ", 0, 1700000000000, 1203344);
  J updates = bench::sample_updates<J>(update_count, 5000, 1700000000000);
  J obd = {{"schema_version", 1},
           {"device_uuid", "5f0c2a1e-8d3b-4c1e-9a77-2b1d3e4f5a6b"},
           {"firmware", "1.4.2"},
           {"poll_interval_ms", 100},
           {"priority_hz", 10},
           {"channels", std::move(channels)},
           {"updates", std::move(updates)},
           {"supported", J::array({{{"ecu", 2024}, {"page", 0}, {"mask", 3197591552u}},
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
OrderedJson large_sample() {
  OrderedJson sample = sample_of<OrderedJson>(40, 200);
  OrderedJson& updates = sample["extras"]["obd"]["updates"];
  const OrderedJson one = updates[0];
  const auto line_size = [&sample] {
    return zelk::canonical_json(Json::parse(sample.dump())).size();
  };
  while (line_size() < 500000) {
    for (int i = 0; i < 100; ++i) updates.push_back(one);
  }
  while (line_size() > 500000) updates.erase(updates.size() - 1);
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
    if (!install_telemetry_log_commands(router_, recording_, documents_).ok()) std::abort();
    if (!recording_.start(documents_).ok()) std::abort();
  }
  ~ScratchRecording() {
    recording_.stop();
    fs::remove_all(dir_);
  }
  zelk::TelemetryLogState& recording() { return recording_; }
  zelk::Router& router() { return router_; }

 private:
  fs::path dir_ = make_scratch_dir();
  zelk::testing::FixedDocumentsFolder documents_{dir_};
  zelk::TelemetryLogState recording_;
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

// Median microseconds of the direct append per sample size, for the bridge's ratio.
std::map<std::string, double>& direct_medians() {
  static std::map<std::string, double> medians;
  return medians;
}

// The command's own work, on the sample's text as the router hands it over.
void BM_AppendDirect(benchmark::State& state, const OrderedJson& text_sample) {
  const std::string sample = text_sample.dump();
  ScratchRecording recording;
  const std::size_t bytes = zelk::canonical_json(Json::parse(sample)).size();
  time_calls(state, bytes, [&] {
    if (!recording.recording().append_text(sample).ok()) std::abort();
  });
  direct_medians()[std::to_string(bytes)] = state.counters["median_us"];
}

// The whole bridge call: the page's message text in (members in the page's order), envelope,
// argument check, append, reply text out.
void BM_AppendThroughRouter(benchmark::State& state, const OrderedJson& text_sample) {
  ScratchRecording recording;
  const std::string message = OrderedJson{
      {"id", 1},
      {"command", "append_telemetry_log"},
      {"args",
       {{"sample", text_sample}}}}.dump();
  const std::size_t bytes = zelk::canonical_json(Json::parse(text_sample.dump())).size();
  time_calls(state, bytes, [&] {
    if (zelk::shell::answer_bridge_message(recording.router(), message) != "1null") std::abort();
  });
  const auto direct = direct_medians().find(std::to_string(bytes));
  if (direct != direct_medians().end()) {
    state.counters["x_direct"] = state.counters["median_us"] / direct->second;
  }
}

// The one-second sample of 40 channels and 200 updates, and one of about 4 KB.
const OrderedJson kTypical = sample_of<OrderedJson>(40, 200);
const OrderedJson kSmall = sample_of<OrderedJson>(10, 12);
const OrderedJson kLarge = large_sample();

// Fixed iteration counts keep the scratch files small (about 100 MB at most).
BENCHMARK_CAPTURE(BM_AppendDirect, about_4kb, kSmall)->Iterations(5000);
BENCHMARK_CAPTURE(BM_AppendThroughRouter, about_4kb, kSmall)->Iterations(5000);
BENCHMARK_CAPTURE(BM_AppendDirect, typical, kTypical)->Iterations(5000);
BENCHMARK_CAPTURE(BM_AppendThroughRouter, typical, kTypical)->Iterations(5000);
BENCHMARK_CAPTURE(BM_AppendDirect, large_500kb, kLarge)->Iterations(200);
BENCHMARK_CAPTURE(BM_AppendThroughRouter, large_500kb, kLarge)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
