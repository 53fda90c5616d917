#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "elm327/reply.hpp"

namespace zelk::elm327 {

// What one ECU's response means in the device protocol: the lines the interface would send, the
// PIDs it answered and the supported pages it announced (page, mask).
struct ServiceOutcome {
  std::vector<std::string> lines;
  std::vector<std::uint8_t> answered;
  std::vector<std::pair<int, std::uint32_t>> pages;
};

// Reads one response by its first byte with the reader of its row in `kReaders`: current data,
// monitor tests or a refusal; any other response yields nothing. The polling and the console's
// requests read their answers here; a diagnostic request reads its services' answers through
// `diagnostic_services()`, with these readers where the two agree.
ServiceOutcome read_response(const EcuMessage& message, std::int64_t ts_ms);

// 0x41, current data: one or several PIDs, each followed by its data.
ServiceOutcome read_current_data(const EcuMessage& message, std::int64_t ts_ms);
// 0x46, on-board monitor test results (CAN): a page of supported monitors, or one monitor's tests.
ServiceOutcome read_monitor_tests(const EcuMessage& message, std::int64_t ts_ms);
// 0x7F, a negative response: the refused service and the reason.
ServiceOutcome read_negative(const EcuMessage& message, std::int64_t ts_ms);

}  // namespace zelk::elm327
