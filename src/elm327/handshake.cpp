#include "elm327/handshake.hpp"

#include <cstdio>
#include <string_view>
#include <vector>

namespace zelk::elm327 {
namespace {

using std::chrono::milliseconds;
using Kind = AdapterPort::Answer::Kind;

constexpr milliseconds kDrainWait{300};
constexpr milliseconds kIdentifyWait{1000};
constexpr milliseconds kSetUpWait{1000};
// The first request searches every bus in turn: a K-line car alone can take over 10 s.
constexpr milliseconds kSearchWait{20000};
// A vehicle whose bus wakes only at the second or third try ("BUS INIT: ...ERROR" at first).
constexpr int kSearchAttempts = 3;

// A clone that lacks one of these ("?") is read without it: echo, line feeds and spaces are
// read either way, and its own timing is slower but sound. Only the headers are needed.
constexpr std::string_view kSetUp[] = {"ATD", "ATE0", "ATL0", "ATS0", "ATH1", "ATAT1", "ATSP0"};
constexpr std::string_view kNeeded = "ATH1";

// The longest wait for an answer, in the adapter's units of 4 ms. CAN ECUs answer within
// 50 ms; K-line and J1850 cars take up to 150 ms, and several frames per ECU may follow.
// Adaptive timing shortens the wait to what the car needs, never below its answers.
constexpr std::string_view kCanTimeout = "ATST19";   // 100 ms
constexpr std::string_view kSlowTimeout = "ATST4B";  // 300 ms

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The line that names the chip ("ELM327 v1.5", "STN1110 v4.2"), or nothing.
std::optional<std::string> banner_of(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (contains(line, "ELM327") || contains(line, "STN")) return std::string(line);
    start = end + 1;
  }
  return std::nullopt;
}

std::string version_of(const std::string& banner) {
  const std::size_t v = banner.rfind(" v");
  return v == std::string::npos ? banner : banner.substr(v + 2);
}

// A stable identifier for recordings: the adapter has no serial number of its own, so the port
// and the chip's banner stand for it (FNV-1a, 48 bits).
std::string uuid_of(const std::string& path, const std::string& banner) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  std::string identity = path;
  identity += '|';
  identity += banner;
  for (const char c : identity) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  char text[32];
  static_cast<void>(std::snprintf(text, sizeof text, "lmq-%012llx",
                                  static_cast<unsigned long long>(hash & 0xFFFFFFFFFFFFULL)));
  return text;
}

std::string rates_text() {
  std::string text;
  for (std::size_t i = 0; i < kDetectionRates.size(); ++i) {
    if (i > 0) text += i + 1 == kDetectionRates.size() ? " or " : ", ";
    text += std::to_string(kDetectionRates[i]);
  }
  return text;
}

Result<Handshake> fail(std::string text) { return Result<Handshake>::failure(std::move(text)); }

std::string no_vehicle_text(std::string_view answer) {
  const std::string said = contains(answer, "BUS INIT")  ? "BUS INIT: ...ERROR"
                           : contains(answer, "NO DATA") ? "NO DATA"
                                                         : "UNABLE TO CONNECT";
  return "The ELM327 adapter answers but finds no vehicle (" + said +
         "). Switch the ignition on, then connect again.";
}

}  // namespace

Status set_up(AdapterPort& port) {
  for (const std::string_view command : kSetUp) {
    const auto answer = port.ask(command, kSetUpWait);
    if (answer.kind == Kind::Failed) return Status::failure(answer.text, ErrorKind::System);
    const bool lacked = answer.kind == Kind::Prompt && contains(answer.text, "?");
    if (lacked && command != kNeeded) continue;
    if (answer.kind != Kind::Prompt || !contains(answer.text, "OK")) {
      return Status::failure("The ELM327 adapter did not take " + std::string(command) + ".");
    }
  }
  return ok_status();
}

Status tune_timing(AdapterPort& port, const BusProtocol& protocol) {
  const auto answer = port.ask(protocol.can ? kCanTimeout : kSlowTimeout, kSetUpWait);
  // A clone without ATST keeps its own timeout.
  if (answer.kind == Kind::Failed) return Status::failure(answer.text, ErrorKind::System);
  return ok_status();
}

Result<Handshake> handshake(AdapterPort& port, const std::string& path) {
  std::optional<std::string> banner;
  // Over a socket the adapter's own rate is not this side's to choose: one try.
  const std::size_t rates = port.has_line_rate() ? kDetectionRates.size() : 1;
  for (std::size_t at = 0; at < rates; ++at) {
    if (port.has_line_rate()) {
      if (const Status set = port.set_rate(kDetectionRates[at]); !set.ok())
        return fail(set.error());
    }
    // A carriage return ends whatever the adapter heard before (the interface's PING).
    const auto drained = port.ask("", kDrainWait);
    if (drained.kind == Kind::Failed) return fail(drained.text);
    if (drained.kind == Kind::Stopped) return fail("Detection stopped");
    const auto identified = port.ask("ATI", kIdentifyWait);
    if (identified.kind == Kind::Failed) return fail(identified.text);
    if (identified.kind == Kind::Prompt) banner = banner_of(identified.text);
    if (banner) break;
  }
  if (!banner && !port.has_line_rate()) {
    return fail("Nothing answered at " + path + ": no interface hello and no ELM327 adapter.");
  }
  if (!banner) {
    return fail("Nothing answered on this port: no interface hello and no ELM327 adapter at " +
                rates_text() + " baud.");
  }
  if (const Status ready = set_up(port); !ready.ok()) return fail(ready.error());

  std::string searched;
  for (int attempt = 0; attempt < kSearchAttempts; ++attempt) {
    const auto answer = port.ask("0100", kSearchWait);
    if (answer.kind == Kind::Failed) return fail(answer.text);
    if (answer.kind != Kind::Prompt) return fail("The ELM327 adapter stopped answering.");
    searched = answer.text;
    // "BUS INIT: ...OK" is a K-line waking; its failure ends in "ERROR".
    const bool failed = contains(searched, "UNABLE TO CONNECT") || contains(searched, "NO DATA") ||
                        contains(searched, "ERROR");
    if (!failed) break;
    if (attempt + 1 == kSearchAttempts) return fail(no_vehicle_text(searched));
  }

  const auto number = port.ask("ATDPN", kSetUpWait);
  if (number.kind == Kind::Failed) return fail(number.text);
  std::string digits;
  for (const char c : number.text) {
    if (c != '\r' && c != '\n' && c != ' ') digits.push_back(c);
  }
  const auto protocol = parse_protocol_number(digits);
  if (!protocol)
    return fail("The ELM327 adapter found the vehicle on a bus it does not name (" + digits + ").");
  if (!protocol->readable) {
    return fail("This vehicle speaks " + std::string(protocol->name) +
                ", which ZelkOBD does not read through an ELM327 adapter.");
  }
  if (const Status tuned = tune_timing(port, *protocol); !tuned.ok()) return fail(tuned.error());
  Handshake found{obd::HelloInfo{.device = *banner,
                                 .firmware = version_of(*banner),
                                 .device_uuid = uuid_of(path, *banner),
                                 .protocol = std::string(protocol->name)},
                  *protocol};
  return found;
}

}  // namespace zelk::elm327
