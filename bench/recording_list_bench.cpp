// The recordings list over a folder of 200 and of 20,000 short recordings (five one-second
// samples each, about 1 KB a line, every tenth with a label): the first page the view shows (50
// rows) and the whole list, each the first time after start-up (cold: nothing read yet, the files
// in the page cache) and the next (warm), against the goal of < 0.5 s at 20,000 for the first
// page.
// Usage: recording_list_bench [largest count, default 20000]
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "main/json/canonical_json.hpp"
#include "main/recordings/recording_listing.hpp"

namespace {

using zelk::Json;
namespace fs = std::filesystem;

constexpr std::int64_t kStartMs = 1797366665000;

std::string sample_line(std::int64_t second) {
  Json channels = Json::array();
  for (int i = 0; i < 8; ++i) {
    channels.push_back({{"ecu", 2024},
                        {"pid", 4 + i},
                        {"key", "channel" + std::to_string(i)},
                        {"name", "Channel name, " + std::to_string(i)},
                        {"unit", "rpm"},
                        {"value", 812.25 + i},
                        {"timestamp_ms", kStartMs + second * 1000 - 900 + i}});
  }
  const Json sample = {{"schema_version", 1},
                       {"device_uuid", "bench-device"},
                       {"timestamp_ms", kStartMs + second * 1000},
                       {"extras",
                        {{"obd", {{"firmware", "bench 1.0"}, {"channels", std::move(channels)}}},
                         {"drive", {{"vehicle_name", "Bench estate"}, {"continues", nullptr}}}}}};
  return zelk::canonical_json(sample) + "\n";
}

void fill(const fs::path& folder, int from, int to) {
  std::string content;
  for (int s = 0; s < 5; ++s) content += sample_line(s);
  for (int n = from; n < to; ++n) {
    const std::string stem = "zelk-obd-" + std::to_string(1797366665000000000LL + n);
    std::ofstream(folder / (stem + ".ndjson"), std::ios::binary) << content;
    if (n % 10 == 0) std::ofstream(folder / (stem + ".label"), std::ios::binary) << "Drive " << n;
  }
}

constexpr std::uint64_t kPageRows = 50;

// Seconds `list` took, and how many entries it gave.
template <typename List>
double seconds_to(const List& list, std::size_t& listed) {
  const auto began = std::chrono::steady_clock::now();
  listed = list();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  return took.count();
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::stoi(argv[1]) : 20000;
  std::string pattern = (fs::temp_directory_path() / "zelk-list-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path folder = pattern;
  int made = 0;
  for (const int count : {200, largest}) {
    fill(folder, made, count);
    made = count;
    std::size_t listed = 0;
    zelk::RecordingList paged;
    const auto page = [&] {
      const auto result = paged.page(folder, 0, kPageRows);
      return result.ok() ? result.value().at("recordings").size() : 0;
    };
    zelk::RecordingList all;
    const auto whole = [&] {
      const auto result = all.list(folder);
      return result.ok() ? result.value().size() : 0;
    };
    const double page_cold = seconds_to(page, listed);
    const double page_warm = seconds_to(page, listed);
    std::cout << count << " recordings, first page of " << listed << ": cold " << page_cold
              << " s, warm " << page_warm << " s\n";
    const double cold = seconds_to(whole, listed);
    const double warm = seconds_to(whole, listed);
    std::cout << count << " recordings, whole list of " << listed << ": cold " << cold
              << " s, warm " << warm << " s\n";
  }
  fs::remove_all(folder);
  return 0;
}
