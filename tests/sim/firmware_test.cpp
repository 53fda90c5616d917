/*
 * Runs the simulated interface firmware on a fake clock and checks the JSON lines it sends for
 * each command and option. A helper holds one connection: sending a command or moving the clock
 * appends the new lines to a growing log, and tests note a position in that log to look only at
 * what came later. Lines are read through the same acceptance rules as real device messages, so a
 * malformed line vanishes from filtered results unless a test inspects the raw log. Expected
 * values are computed apart from the firmware where possible, such as the decoding formulas and
 * the PID bit masks.
 */
#include "sim/firmware.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "sim/garbage_lines.hpp"
#include "sim/message_rules.hpp"
#include "sim/sim_options.hpp"

namespace zelk::sim {
namespace {

using Json = nlohmann::json;
using testing::accept_device_line;

// Message time stamps run ahead of the fake clock by this much, since the clock starts at 0 when
// the link opens. An event at 2000 ms is stamped 2000 + kBoot.
constexpr std::int64_t kBoot = Firmware::kBootMs;

// A text that does not parse records a failure and falls back to default options, so the
// constructor that calls this can still finish.
SimOptions options_of(std::string_view text) {
  auto parsed = parse_sim_options(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? parsed.value() : SimOptions{};
}

// One connection to the firmware on a fake clock that starts at 0 when the link opens.
class Link {
 public:
  explicit Link(std::string_view options = "") : firmware_(options_of(options)) {
    firmware_.link_opened(0);
  }

  // The clock does not move, so what arrives here is the firmware's immediate reply. Readings and
  // periodic status need run_for.
  void send(std::string_view command) {
    firmware_.receive(command, now_);
    collect();
  }
  // The clock jumps in one step, and the firmware has to produce everything that fell due in
  // between.
  void run_for(std::int64_t ms) {
    now_ += ms;
    firmware_.advance(now_);
    collect();
  }
  // Closes and opens at the same instant. The log keeps the lines of the old connection, so a test
  // that wants the new ones takes a mark first.
  void reconnect() {
    firmware_.link_closed(now_);
    firmware_.link_opened(now_);
    collect();
  }
  std::int64_t now() const { return now_; }
  // The index the next line will get; passing it to messages leaves out everything received so
  // far.
  std::size_t mark() const { return lines_.size(); }
  const std::vector<std::string>& lines() const { return lines_; }

  // Accepted messages from line index `from` on, optionally of one type.
  std::vector<Json> messages(std::size_t from = 0, std::string_view type = {}) const {
    std::vector<Json> out;
    for (std::size_t i = from; i < lines_.size(); ++i) {
      // Lines that the acceptance rules reject are skipped silently. A test about broken output
      // must therefore use lines() instead.
      auto m = accept_device_line(lines_[i]);
      if (m && (type.empty() || (*m)["type"] == type)) out.push_back(std::move(*m));
    }
    return out;
  }

 private:
  void collect() {
    for (auto& line : firmware_.take_output()) lines_.push_back(std::move(line));
  }

  Firmware firmware_;
  std::int64_t now_ = 0;
  std::vector<std::string> lines_;
};

std::vector<std::uint8_t> bytes_of_hex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  // Takes two digits at a time, so "410C0B" gives 41, 0C, 0B. A last single digit is dropped, and
  // a pair that does not start with a hex digit makes stoi throw.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Repeated polls of one PID collapse into a single pair, so the result says what is polled and not
// how often.
std::set<std::pair<int, int>> polled_pairs(const std::vector<Json>& obd) {
  std::set<std::pair<int, int>> pairs;
  for (const Json& m : obd) pairs.emplace(m["ecu"].get<int>(), m["pid"].get<int>());
  return pairs;
}

TEST(FirmwareTexts, OptionsReplaceEveryDeviceTextAndAddTheRawLine) {
  Link link("full-speed,name=<b>n</b>,firmware=<i>f</i>,reading-text=<u>r</u>,extra-line=not json");
  link.send("PING");
  ASSERT_GE(link.lines().size(), 2u);
  const auto hello = accept_device_line(link.lines()[0]);
  ASSERT_TRUE(hello);
  EXPECT_EQ((*hello)["device"], "<b>n</b>");
  EXPECT_EQ((*hello)["firmware"], "<i>f</i>");
  // The extra line comes straight after the hello, and it fails to parse as JSON, so it is checked
  // in the raw log.
  EXPECT_EQ(link.lines()[1], "not json");
  link.send("START");
  link.run_for(1000);
  const std::vector<Json> values = link.messages(0, "value");
  ASSERT_FALSE(values.empty());
  for (const Json& value : values) {
    EXPECT_EQ(value["key"], "<u>r</u>");
    EXPECT_EQ(value["name"], "<u>r</u>");
    EXPECT_EQ(value["unit"], "<u>r</u>");
  }
}

TEST(FirmwareHello, AnswersPingOnlyWithTheConfiguredIdentity) {
  struct Case {
    std::string options;
    bool has_uuid;
    std::string device;
  };
  // Commas separate options, so a name containing one writes it as %2C; %3D and %25 stand for the
  // equals and percent signs. Markup in a name must come back unchanged, not escaped or removed.
  const Case cases[] = {
      {"", true, "Lomex OBD-II Interface"},
      {"no-uuid", false, "Lomex OBD-II Interface"},
      {"name=<img src=x onerror=alert(1)>", true, "<img src=x onerror=alert(1)>"},
      {"name=a%2Cb%3Dc%25d", true, "a,b=c%d"},
  };
  for (const Case& c : cases) {
    Link link(c.options);
    link.run_for(3000);
    EXPECT_TRUE(link.messages(0, "hello").empty()) << "no hello before PING: " << c.options;
    link.send("PING");
    const auto hello = link.messages(0, "hello");
    ASSERT_EQ(hello.size(), 1u) << c.options;
    EXPECT_EQ(hello[0]["device"], c.device);
    EXPECT_EQ(hello[0].contains("device_uuid"), c.has_uuid) << c.options;
    EXPECT_GT(hello[0]["priority_hz"].get<double>(), 0);
  }
}

TEST(FirmwareStatus, ComesEverySecondAndSaysIdleBeforeAnyCommand) {
  Link link;
  // Half a second beyond the tenth second leaves room for ten messages whatever the phase of the
  // first.
  link.run_for(10500);
  const auto status = link.messages(0, "status");
  ASSERT_GE(status.size(), 10u);
  for (std::size_t i = 0; i < status.size(); ++i) {
    EXPECT_TRUE(status[i]["paused"].get<bool>());
    // -1 means that no ECU has answered yet.
    EXPECT_EQ(status[i]["ecu"], -1);
    if (i > 0) {
      EXPECT_LE(status[i]["ts_ms"].get<double>() - status[i - 1]["ts_ms"].get<double>(), 1000);
    }
  }
  EXPECT_EQ(link.messages().size(), status.size()) << "nothing but status while idle";
}

TEST(FirmwareScan, StartIsAcknowledgedAndReadsEverySupportedPage) {
  Link link;
  link.run_for(500);
  const std::size_t start = link.mark();
  link.send("START");
  // Both messages must be there before the clock moves: the acknowledgement first, then a status
  // that is no longer paused.
  const auto first = link.messages(start);
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[0]["type"], "session");
  EXPECT_EQ(first[0]["state"], "started");
  EXPECT_EQ(first[1]["type"], "status");
  EXPECT_FALSE(first[1]["paused"].get<bool>());

  link.run_for(2000);
  // Keyed by ECU and page, so a page announced again overwrites the earlier mask instead of
  // counting twice.
  std::map<std::pair<int, int>, std::uint32_t> pages;
  for (const Json& m : link.messages(start, "supported")) {
    pages[{m["ecu"].get<int>(), m["page"].get<int>()}] = m["mask"].get<std::uint32_t>();
  }
  // Pages start at multiples of 32. The engine ECU ends at page 96 and the gearbox goes on to 160,
  // which is why its A4 and A6 can be polled.
  const std::set<std::pair<int, int>> expected = {
      {0x7E8, 0},  {0x7E8, 32}, {0x7E8, 64}, {0x7E8, 96},  {0x7E9, 0},
      {0x7E9, 32}, {0x7E9, 64}, {0x7E9, 96}, {0x7E9, 128}, {0x7E9, 160}};
  std::set<std::pair<int, int>> seen;
  for (const auto& [key, mask] : pages) seen.insert(key);
  EXPECT_EQ(seen, expected);
  // operator[] would add a missing page with mask 0. That is harmless here because the set of
  // pages seen was taken beforehand.
  const auto mask = [&pages](int ecu, int page) { return pages[std::pair{ecu, page}]; };
  // PID p of the first page is bit 32 - p: 0C is bit 20 (0x00100000), 0D is bit 19 (0x00080000)
  // and 20, the next page, is bit 0. Together they make 0x00180001.
  EXPECT_EQ(mask(0x7E8, 0) & 0x00180001u, 0x00180001u) << "0C, 0D and the next page";
  EXPECT_EQ(mask(0x7E8, 96) & 1u, 0u) << "no page after 60 on the engine ECU";
  EXPECT_EQ(mask(0x7E9, 0), 0x00080001u) << "gearbox: speed and the next page";

  const auto status = link.messages(start, "status");
  EXPECT_EQ(status.back()["ecu"], 0x7E8) << "main ECU known once it answered";
}

// Decoding written out from the standard Mode 01 formulas, independently of the firmware.
const std::map<int, std::function<double(const std::vector<std::uint8_t>&)>>& formulas() {
  // Each formula gets the data bytes after the 41 and the PID. For 0C, the bytes 0B B8 give (256 *
  // 11 + 184) / 4 = 750 rpm. A PID added here must also turn up in the scan below, or the count at
  // its end fails.
  static const std::map<int, std::function<double(const std::vector<std::uint8_t>&)>> table = {
      {0x04, [](const auto& d) { return d[0] * 100.0 / 255; }},
      {0x05, [](const auto& d) { return d[0] - 40.0; }},
      {0x06, [](const auto& d) { return (d[0] - 128) * 100.0 / 128; }},
      {0x0C, [](const auto& d) { return (256.0 * d[0] + d[1]) / 4; }},
      {0x0D, [](const auto& d) { return static_cast<double>(d[0]); }},
      {0x0E, [](const auto& d) { return d[0] / 2.0 - 64; }},
      {0x10, [](const auto& d) { return (256.0 * d[0] + d[1]) / 100; }},
      {0x23, [](const auto& d) { return 10 * (256.0 * d[0] + d[1]); }},
      {0x3C, [](const auto& d) { return (256.0 * d[0] + d[1]) / 10 - 40; }},
      {0x42, [](const auto& d) { return (256.0 * d[0] + d[1]) / 1000; }},
      {0x44, [](const auto& d) { return 2 * (256.0 * d[0] + d[1]) / 65536; }},
      {0x5E, [](const auto& d) { return (256.0 * d[0] + d[1]) / 20; }},
      {0x62, [](const auto& d) { return d[0] - 125.0; }},
  };
  return table;
}

TEST(FirmwareScan, DecodedValuesFollowTheirRawReplies) {
  Link link;
  link.send("START");
  link.run_for(12000);
  const auto& lines = link.lines();
  std::set<std::string> keys;
  std::set<int> checked;
  // Starts at 1 because each value is compared with the line before it.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto value = accept_device_line(lines[i]);
    if (!value || (*value)["type"] != "value") continue;
    const auto raw = accept_device_line(lines[i - 1]);
    // Fatal, because the checks below read fields of the raw reply that would otherwise be
    // missing.
    ASSERT_TRUE(raw && (*raw)["type"] == "obd") << "a value follows its raw reply: " << lines[i];
    EXPECT_EQ((*raw)["ecu"], (*value)["ecu"]);
    EXPECT_EQ((*raw)["pid"], (*value)["pid"]);
    const auto bytes = bytes_of_hex((*raw)["data"].get<std::string>());
    // The service byte, the PID and at least one data byte; the formulas index into what follows
    // the first two.
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 0x41);
    EXPECT_EQ(bytes[1], (*value)["pid"].get<int>());
    const int pid = (*value)["pid"].get<int>();
    const double v = (*value)["value"].get<double>();
    EXPECT_GE(v, (*value)["min"].get<double>());
    EXPECT_LE(v, (*value)["max"].get<double>());
    keys.insert((*value)["key"].get<std::string>());
    if (const auto f = formulas().find(pid); f != formulas().end()) {
      const std::vector<std::uint8_t> data(bytes.begin() + 2, bytes.end());
      // The tolerance admits a value rounded to three decimals.
      EXPECT_NEAR(v, f->second(data), 0.0005) << lines[i - 1];
      checked.insert(pid);
    }
  }
  // Without this count, a PID that was never polled would leave its formula untried and the test
  // would still pass.
  EXPECT_EQ(checked.size(), formulas().size());
  for (const char* key : {"rpm",           "speed",   "coolant",      "intake",        "load",
                          "throttle",      "map",     "baro",         "maf",           "fuel",
                          "voltage",       "timing",  "short_trim_1", "long_trim_1",   "oil",
                          "ambient",       "pedal_d", "pedal_e",      "rail_pressure", "fuel_rate",
                          "catalyst_temp", "runtime", "equivalence",  "actual_torque"}) {
    EXPECT_TRUE(keys.count(key)) << key;
  }
}

TEST(FirmwareScan, PidsOfSeveralFiguresComeRawAndDecoded) {
  Link link;
  link.send("START");
  link.run_for(12000);
  const auto raw = polled_pairs(link.messages(0, "obd"));
  std::set<std::pair<int, int>> decoded;
  for (const Json& m : link.messages(0, "value"))
    decoded.emplace(m["ecu"].get<int>(), m["pid"].get<int>());
  // The first element names std::pair so that the list's type can be deduced; the bare braces
  // after it are converted to that type.
  for (const auto& pair : {std::pair{0x7E8, 0x14},
                           {0x7E8, 0x15},
                           {0x7E8, 0x78},
                           {0x7E8, 0x7A},
                           {0x7E9, 0xA4},
                           {0x7E9, 0xA6}}) {
    EXPECT_TRUE(raw.count(pair)) << std::hex << pair.first << " " << pair.second;
    EXPECT_TRUE(decoded.count(pair)) << std::hex << pair.first << " " << pair.second;
  }
}

TEST(FirmwareScan, EngineAndVehicleSpeedComeAtTheAnnouncedRate) {
  Link link;
  link.send("START");
  // Two seconds pass before counting begins, so that the discovery at the start of the scan does
  // not lower the rate.
  link.run_for(2000);
  const std::size_t from = link.mark();
  link.run_for(10000);
  int rpm = 0;
  int speed = 0;
  for (const Json& m : link.messages(from, "value")) {
    // The gearbox reports speed as well, and counting it would double the figure.
    if (m["ecu"] != 0x7E8) continue;
    rpm += m["key"] == "rpm";
    speed += m["key"] == "speed";
  }
  // Ten seconds at the priority rate, give or take two readings at the edges of the interval.
  EXPECT_NEAR(rpm, 10 * firmware::kPriorityHz, 2);
  EXPECT_NEAR(speed, 10 * firmware::kPriorityHz, 2);
}

TEST(FirmwareScan, ExpiresAfterTheWindowThenReportsPaused) {
  struct Case {
    std::string options;
    std::int64_t window_ms;
  };
  for (const Case& c : {Case{"", 60000}, Case{"scan=2.5", 2500}}) {
    Link link(c.options);
    link.run_for(300);
    const std::int64_t started = link.now();
    link.send("START");
    link.run_for(c.window_ms + 5000);
    const auto all = link.messages();
    const auto expired = std::find_if(all.begin(), all.end(), [](const Json& m) {
      return m["type"] == "session" && m["state"] == "expired";
    });
    ASSERT_NE(expired, all.end()) << c.options;
    // The stamp is the exact end of the window although the clock jumped past it: with scan=2.5
    // and a start at 300, expiry is stamped 2800 + kBoot while the clock already stands at 7800.
    EXPECT_EQ((*expired)["ts_ms"].get<std::int64_t>(), started + c.window_ms + kBoot);
    // Makes sure there is a message after the expiry before the next line dereferences it.
    ASSERT_NE(expired + 1, all.end());
    EXPECT_EQ((*(expired + 1))["type"], "status") << "the paused status follows the expiry";
    for (auto it = expired + 1; it != all.end(); ++it) {
      EXPECT_EQ((*it)["type"], "status") << "nothing is polled after the window";
      EXPECT_TRUE((*it)["paused"].get<bool>());
    }
  }
}

// A recording across the end of the scan once lost six seconds: the firmware paused at the
// window's end and took up polling only at the next RECORD, with a new discovery.
TEST(FirmwareScan, ARecordingKeepsTheReadingsComingAcrossTheWindowsEnd) {
  // Unarmed, and with a profile armed before the scan (which it then goes back to polling).
  for (const bool armed : {false, true}) {
    Link link("scan=2.5");
    if (armed) {
      // 1572864 is 0x180000, the bits of PIDs 0C and 0D on the first page.
      link.send("MASK 7E8 0 1572864");
      link.send("POLL");
    }
    link.send("START");
    link.run_for(1000);
    link.send("RECORD");
    // The recording starts at 1000 ms and the window ends at 2500, so the five seconds watched
    // from here contain the expiry.
    const std::size_t from = link.mark();
    link.run_for(5000);
    std::vector<std::int64_t> times;
    bool expired = false;
    for (const Json& m : link.messages(from)) {
      // The session still reports its expiry, yet no status in this stretch may say paused.
      expired = expired || (m["type"] == "session" && m["state"] == "expired");
      if (m["type"] == "status") {
        EXPECT_FALSE(m["paused"].get<bool>()) << armed;
      }
      if (m["type"] == "value" && m["ecu"] == 0x7E8 && m["key"] == "rpm") {
        times.push_back(m["ts_ms"].get<std::int64_t>());
      }
    }
    EXPECT_TRUE(expired) << armed;
    // A minimum count, so that the gap check below cannot pass on a handful of readings.
    ASSERT_GE(times.size(), 40u) << armed;
    for (std::size_t i = 1; i < times.size(); ++i) {
      // No gap may exceed one priority period, including the one across the window's end where a
      // new discovery would show up as a hole.
      EXPECT_LE(times[i] - times[i - 1], 1000 / firmware::kPriorityHz) << armed << " at " << i;
    }
  }
}

TEST(FirmwarePause, AnswersWithAPausedStatusAndStopsPolling) {
  Link link;
  link.send("START");
  link.run_for(3000);
  const std::size_t from = link.mark();
  link.send("PAUSE");
  link.run_for(5000);
  const auto after = link.messages(from);
  ASSERT_FALSE(after.empty());
  // The answer to PAUSE is the first message after the mark, and from there on no reading may slip
  // through.
  EXPECT_EQ(after[0]["type"], "status");
  EXPECT_TRUE(after[0]["paused"].get<bool>());
  for (const Json& m : after) EXPECT_EQ(m["type"], "status");
}

TEST(FirmwarePoll, SavedListIsPolledAloneWithoutSupportedPages) {
  for (const bool scanning_first : {false, true}) {
    Link link;
    if (scanning_first) link.send("START");
    link.run_for(1500);
    // CLEAR empties the list before it is built up. The second mask also checks the number format:
    // a lower-case ECU, a plus sign and leading zeros are accepted, and 524288 is bit 19, PID 0D.
    for (const char* command : {"CLEAR", "MASK 7E8 0 1572864", "MASK 7e9 0 +00524288", "POLL"}) {
      link.send(command);
    }
    // Marked after POLL, so readings and pages from an earlier scan do not count against the list.
    const std::size_t from = link.mark();
    link.run_for(25000);
    EXPECT_TRUE(link.messages(from, "supported").empty()) << scanning_first;
    EXPECT_TRUE(link.messages(from, "session").empty()) << scanning_first;
    const std::set<std::pair<int, int>> expected = {{0x7E8, 0x0C}, {0x7E8, 0x0D}, {0x7E9, 0x0D}};
    EXPECT_EQ(polled_pairs(link.messages(from, "obd")), expected) << scanning_first;
    for (const Json& m : link.messages(from, "status")) EXPECT_FALSE(m["paused"].get<bool>());
  }
}

TEST(FirmwarePoll, ListedPidTheEcuLacksGetsANegativeReply) {
  Link link;
  link.send("CLEAR");
  // 1073741824 is bit 30, and 32 - 30 gives PID 02.
  link.send("MASK 7E8 0 1073741824");  // PID 02: not on this car
  link.send("POLL");
  link.run_for(1000);
  const auto negative = link.messages(0, "negative");
  ASSERT_FALSE(negative.empty());
  EXPECT_EQ(negative[0]["ecu"], 0x7E8);
  EXPECT_EQ(negative[0]["service"], 1);
  // 0x12 is the refusal code sub-function not supported; the reply names service 1 because the
  // polling uses Mode 01.
  EXPECT_EQ(negative[0]["code"], 0x12);
}

TEST(FirmwarePoll, IgnorePollKeepsAnnouncingSupportedPages) {
  for (const bool scanning_first : {false, true}) {
    Link link("ignore-poll");
    if (scanning_first) link.send("START");
    link.run_for(1500);
    for (const char* command : {"CLEAR", "MASK 7E8 0 1572864", "POLL"}) link.send(command);
    const std::size_t from = link.mark();
    // Waits longer than one rescan interval, so a repeated announcement must fall inside the
    // stretch even if discovery was already done.
    link.run_for(firmware::kRescanIntervalMs + 1000);
    EXPECT_FALSE(link.messages(from, "supported").empty()) << scanning_first;
    // The list holds only two PIDs, so more than three pairs shows that it was ignored.
    EXPECT_GT(polled_pairs(link.messages(from, "obd")).size(), 3u) << "still polls everything";
  }
}

TEST(FirmwareRecord, ResumesAcquisitionAndHoldsTheFlagWhileKeptAlive) {
  Link link;
  link.run_for(1500);
  link.send("RECORD");
  // The status that answers RECORD is already in the log without moving the clock. It shows that
  // RECORD alone, with no START, ends the pause.
  const auto status = link.messages(0, "status").back();
  EXPECT_FALSE(status["paused"].get<bool>());
  EXPECT_TRUE(status["recording"].get<bool>());

  // RECORD is repeated every five seconds as a keep-alive, so the flag must still be set after
  // twenty.
  for (int i = 0; i < 4; ++i) {
    link.run_for(5000);
    link.send("RECORD");
  }
  EXPECT_TRUE(link.messages(0, "status").back()["recording"].get<bool>());
  EXPECT_FALSE(link.messages(0, "value").empty());

  // Past the hold time the flag drops by itself, but polling goes on: only the recording ends, not
  // the acquisition.
  link.run_for(firmware::kRecordHoldMs + 1000);
  const auto last = link.messages(0, "status").back();
  EXPECT_FALSE(last["recording"].get<bool>()) << "no keep-alive, no recording flag";
  EXPECT_FALSE(last["paused"].get<bool>());
}

TEST(FirmwareMisbehaviour, RecordIdleKeepsAPausedInterfacePaused) {
  Link link("record-idle");
  link.run_for(1500);
  link.send("RECORD");
  const auto status = link.messages(0, "status").back();
  EXPECT_TRUE(status["paused"].get<bool>());
  EXPECT_TRUE(status["recording"].get<bool>());
  link.run_for(3000);
  // The flag is set as usual, but no PID may be polled while the interface stays paused.
  EXPECT_TRUE(link.messages(0, "obd").empty());
}

TEST(FirmwareMisbehaviour, FloodSendsDistinctWideReadingsInSteps) {
  Link link("flood=1");
  // The flood is due at 1000 ms, so one millisecond earlier nothing may have arrived.
  link.run_for(999);
  EXPECT_TRUE(link.messages(0, "value").empty());
  link.run_for(1600);
  std::set<std::string> keys;
  for (const Json& m : link.messages(0, "value")) {
    EXPECT_EQ(m["key"].get<std::string>().size(), 200u);
    EXPECT_EQ(m["name"].get<std::string>().size(), 250u);
    keys.insert(m["key"].get<std::string>());
  }
  // The keys go into a set, so a reading sent twice would not help to reach the expected number.
  EXPECT_EQ(keys.size(), static_cast<std::size_t>(Firmware::kFloodReadings));
}

TEST(FirmwareMisbehaviour, NewKeysNeverSendsAKeyTwice) {
  Link link("new-keys");
  link.run_for(1000);
  std::set<std::string> keys;
  const auto values = link.messages(0, "value");
  EXPECT_GE(values.size(), 1900u);  // 2,000 a second, from the first step on
  for (const Json& m : values) keys.insert(m["key"].get<std::string>());
  // A repeated key would make the set smaller than the list of messages.
  EXPECT_EQ(keys.size(), values.size());
}

TEST(FirmwareMisbehaviour, NoStartAckScansWithoutSessionMessages) {
  Link link("no-start-ack,scan=3");
  // The run goes past the three-second window, so the missing messages include the expiry as well
  // as the acknowledgement.
  link.send("START");
  link.run_for(5000);
  EXPECT_TRUE(link.messages(0, "session").empty());
  EXPECT_FALSE(link.messages(0, "value").empty());
}

TEST(FirmwareMisbehaviour, ErrorAfterSendsOneErrorAtItsTime) {
  Link link("error-after=2,error-text=Bus <b>off</b> & \"reset\"");
  // Runs far beyond the two seconds to show that the error is not repeated.
  link.run_for(10000);
  const auto errors = link.messages(0, "error");
  ASSERT_EQ(errors.size(), 1u);
  // The quotes and the ampersand travel through JSON and must come back as they were given.
  EXPECT_EQ(errors[0]["message"], "Bus <b>off</b> & \"reset\"");
  EXPECT_EQ(errors[0]["ts_ms"].get<std::int64_t>(), 2000 + kBoot);
}

TEST(FirmwareMisbehaviour, CanErrorsShowInStatusAndLoseReplies) {
  Link link("can-errors");
  link.send("START");
  link.run_for(10000);
  const auto status = link.messages(0, "status").back();
  EXPECT_GT(status["tx_errors"].get<double>(), 0);
  EXPECT_GT(status["rx_errors"].get<double>(), 0);
  EXPECT_NE(status["bus_state"].get<double>(), 1);
  EXPECT_GT(status["rx_missed"].get<double>(), 0);

  // The same run without the option is the control: its counters must stay at 0 and the bus state
  // at 1, so the figures above can only come from the option.
  Link healthy;
  healthy.send("START");
  healthy.run_for(10000);
  const auto good = healthy.messages(0, "status").back();
  EXPECT_EQ(good["tx_errors"], 0);
  EXPECT_EQ(good["rx_errors"], 0);
  EXPECT_EQ(good["bus_state"], 1);
}

TEST(FirmwareMisbehaviour, GarbageSendsEveryKindOfBrokenLine) {
  Link link("garbage");
  // The first broken line comes at 1000 ms and the rest one interval apart, so the last kind
  // arrives after kGarbageKinds - 1 further intervals.
  link.run_for(1000 + (kGarbageKinds - 1) * Firmware::kGarbageIntervalMs);
  int over_long = 0;
  int invalid_utf8 = 0;
  int rejected = 0;
  for (const std::string& line : link.lines()) {
    // The order of the tests matters. Length and the invalid byte are checked first so that such a
    // line is counted under its own kind and not among the rejected ones. Accepted lines, such as
    // status, are not counted.
    if (line.size() > 4096) {
      ++over_long;
    } else if (line.find('\xFF') != std::string::npos) {
      ++invalid_utf8;
    } else if (!accept_device_line(line)) {
      ++rejected;
    }
  }
  EXPECT_EQ(over_long, 1);
  EXPECT_EQ(invalid_utf8, 1);
  EXPECT_EQ(rejected, 4) << "text, truncated JSON, version 2, array";
}

TEST(FirmwareMisbehaviour, DriveCycleMovesTheCar) {
  Link link("drive");
  link.send("MASK 7E8 0 524288");  // PID 0D
  link.send("POLL");
  link.run_for(120000);
  // The starting values lie outside what is expected, so a run without readings fails both checks.
  // Only speed is on the list, which is why values are not filtered by key.
  double top = 0;
  double bottom = 1e9;
  for (const Json& m : link.messages(0, "value")) {
    top = std::max(top, m["value"].get<double>());
    bottom = std::min(bottom, m["value"].get<double>());
  }
  EXPECT_GE(top, 80);
  EXPECT_EQ(bottom, 0);
}

TEST(FirmwareLink, NewConnectionStartsAFreshSession) {
  Link link;
  link.send("START");
  link.run_for(3000);
  const std::size_t from = link.mark();
  link.reconnect();
  link.run_for(2500);
  const auto after = link.messages(from);
  ASSERT_FALSE(after.empty());
  for (const Json& m : after) {
    EXPECT_EQ(m["type"], "status");
    EXPECT_TRUE(m["paused"].get<bool>());
    // The ECU found on the first connection must be forgotten, and the scan must not continue by
    // itself.
    EXPECT_EQ(m["ecu"], -1);
  }
  link.send("PING");
  EXPECT_EQ(link.messages(from, "hello").size(), 1u);
}

TEST(FirmwareLink, UnknownCommandsAreReportedAsErrors) {
  struct Case {
    std::string command;
    std::string message;
  };
  // Commands match exactly, including case and trailing spaces. 4294967296 is 2 to the 32nd, one
  // past the largest mask, and the 21-digit number is refused although its value is 42. An echoed
  // command has unprintable bytes replaced by question marks and is cut after 32 characters: two
  // replaced bytes and 30 letters remain of the last one, while the long MASK line is exactly 32
  // and stays whole.
  const Case cases[] = {
      {"start", "Unknown command: start"},
      {"START ", "Unknown command: START "},
      {"MASK 7E8 8 1", "Invalid MASK command: MASK 7E8 8 1"},
      {"MASK 7F0 0 1", "Invalid MASK command: MASK 7F0 0 1"},
      {"MASK 7E8 0 4294967296", "Invalid MASK command: MASK 7E8 0 4294967296"},
      {"MASK 7E8 0 000000000000000000042",
       "Invalid MASK command: MASK 7E8 0 000000000000000000042"},
      {"DIAG READ", "Unknown command: DIAG READ"},
      {"RAW 010C", "Unknown command: RAW 010C"},
      {std::string("\xFF\x01", 2) + std::string(40, 'A'),
       "Unknown command: ??" + std::string(30, 'A') + "..."},
  };
  for (const Case& c : cases) {
    Link link;
    link.send(c.command);
    const auto errors = link.messages(0, "error");
    ASSERT_EQ(errors.size(), 1u) << c.command;
    EXPECT_EQ(errors[0]["message"], c.message);
  }
  Link tolerant;
  // The carriage return is dropped, unlike the trailing space above, which makes a command
  // unknown.
  tolerant.send("PING\r");
  EXPECT_EQ(tolerant.messages(0, "hello").size(), 1u) << "a carriage return before the line feed";
}

TEST(FirmwareOutput, EveryLineIsAnAcceptableMessage) {
  for (const char* options : {"", "can-errors", "drive,seed=9", "no-uuid,ignore-poll", "scan=4"}) {
    Link link(options);
    link.send("PING");
    link.send("START");
    link.run_for(5000);
    link.send("RECORD");
    // The first mask sets all 32 bits, so it also lists PIDs the car lacks and brings negative
    // replies into the stream.
    for (const char* command : {"CLEAR", "MASK 7E8 0 4294967295", "MASK 7EA 1 1", "POLL"}) {
      link.send(command);
    }
    link.run_for(20000);
    link.send("PAUSE");
    link.run_for(2000);
    link.send("START");
    // Longer than the default window of 60 seconds, so the stream also contains an expiry for
    // every option set.
    link.run_for(65000);
    link.send("HELLO?");
    link.reconnect();
    link.send("PING");
    link.run_for(2000);
    // Keeps the loop below from passing on a nearly empty log.
    ASSERT_GT(link.lines().size(), 500u);
    // Goes through the raw lines, because messages() would hide exactly the ones that must be
    // reported.
    for (const std::string& line : link.lines()) {
      EXPECT_TRUE(accept_device_line(line).has_value()) << options << ": " << line;
    }
  }
}

TEST(FirmwareOutput, SameSeedAndInputsGiveTheSameStream) {
  // Each call builds its own link, so nothing but the options can make two streams differ.
  const auto run = [](std::string_view options) {
    Link link(options);
    link.send("PING");
    link.send("START");
    link.run_for(8000);
    return link.lines();
  };
  EXPECT_EQ(run("seed=5"), run("seed=5"));
  // A different seed must change the output; otherwise the equality above would prove nothing
  // about the seed.
  EXPECT_NE(run("seed=5"), run("seed=6"));
}

}  // namespace
}  // namespace zelk::sim
