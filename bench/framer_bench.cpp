// Framer::push throughput on a realistic device stream (NDJSON value, status and raw OBD
// lines with CR LF endings and a few non-ASCII units), fed in read-sized blocks.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "serial/framer.hpp"

namespace {

std::string device_stream(std::size_t bytes) {
  const std::string_view lines[] = {
      R"({"v":1,"type":"value","ts_ms":1203344,"ecu":2024,"pid":12,"key":"rpm","name":"Engine speed","unit":"rpm","value":812.25,"min":0,"max":16383.75})",
      R"({"v":1,"type":"value","ts_ms":1203351,"ecu":2024,"pid":5,"key":"coolant","name":"Coolant temperature","unit":"°C","value":87,"min":-40,"max":215})",
      R"({"v":1,"type":"obd","ts_ms":1203352,"ecu":2024,"pid":13,"bytes":[65,13,42]})",
      R"({"v":1,"type":"value","ts_ms":1203360,"ecu":2024,"pid":13,"key":"speed","name":"Vehicle speed","unit":"km/h","value":42,"min":0,"max":255})",
      R"({"v":1,"type":"status","ts_ms":1203400,"ecu":2024,"frames":18231,"requests":5210,"replies":5188,"tx_errors":0,"rx_errors":0,"bus_state":1,"rx_missed":0,"paused":false})",
  };
  std::string stream;
  while (stream.size() < bytes) {
    for (const std::string_view line : lines) {
      stream += line;
      stream += "\r\n";
    }
  }
  return stream;
}

void BM_FramerPush(benchmark::State& state) {
  const std::string stream = device_stream(1 << 20);
  const auto block = static_cast<std::size_t>(state.range(0));
  std::size_t lines = 0;
  for (auto _ : state) {
    zelk::serial::Framer framer;
    for (std::size_t at = 0; at < stream.size(); at += block) {
      const auto out = framer.push(std::string_view(stream).substr(at, block));
      lines += out.size();
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  state.counters["lines"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

// 1024 is the reader's read size; 64 approximates a slow link delivering a few bytes per read.
BENCHMARK(BM_FramerPush)->Arg(1024)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
