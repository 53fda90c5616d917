// Mode 06 in a diagnostic read (CAN only): each monitor's test results, and for each page an ECU
// announces, the requests for its monitors and for the next page.
#include "base/hex.hpp"
#include "elm327/diagnostic_services.hpp"
#include "elm327/service_replies.hpp"
#include "obd/monitor_tests.hpp"
#include "obd/supported_pages.hpp"

namespace zelk::elm327 {
namespace {

std::string monitor_request(std::uint8_t mid) {
  std::string text;
  append_hex_byte(text, obd::kMonitorTests, HexCase::Upper);
  append_hex_byte(text, mid, HexCase::Upper);
  return text;
}

}  // namespace

void take_monitor_tests(const EcuMessage& message, std::int64_t now, DiagnosticWork& work) {
  const ServiceOutcome outcome = read_monitor_tests(message, now);
  if (outcome.lines.empty() && outcome.pages.empty()) {
    ++work.dropped;
    return;
  }
  work.output.insert(work.output.end(), outcome.lines.begin(), outcome.lines.end());
  // Each ECU answers the page for its own monitors; every monitor is asked once for all.
  std::vector<std::string> asks;
  for (const auto& [page, mask] : outcome.pages) {
    for (const std::uint8_t mid : obd::pids_of_mask(page, mask)) {
      if (obd::is_page(mid) || !work.monitors_asked.insert(mid).second) continue;
      asks.push_back(monitor_request(mid));
    }
    const auto next = static_cast<std::uint8_t>(page + 32);
    if ((mask & 1U) != 0 && page < obd::kLastPage && work.monitors_asked.insert(next).second) {
      asks.push_back(monitor_request(next));
    }
  }
  work.queue.insert(work.queue.begin(), asks.begin(), asks.end());
}

}  // namespace zelk::elm327
