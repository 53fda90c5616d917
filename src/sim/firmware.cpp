/*
 * Plays the interface firmware against the simulated car, driven by the times its caller passes
 * in. Commands go through the parser to the firmware core, and the change the core reports starts
 * or stops the poll beat. Timed work runs from one loop that picks the earliest deadline, acts and
 * sets the next one. Requests to the car update shared counters, which the status message reports,
 * and answers are fed back to the core. Time must be run up to the present before a command is
 * handled, or the command would affect events that were due before it.
 */
#include "sim/firmware.hpp"

#include <algorithm>
#include <cstdio>

#include "obd/command_grammar.hpp"
#include "obd/device_messages.hpp"
#include "obd/mode01.hpp"
#include "sim/garbage_lines.hpp"
#include "sim/pid_codec.hpp"
#include "sim/vehicle_ecus.hpp"

namespace zelk::sim {
namespace {

using obd::BusCounters;
using obd::decode_pid;
using obd::decoder_for;
using obd::error_line;
using obd::hello_line;
using obd::HelloInfo;
using obd::negative_line;
using obd::obd_line;
using obd::PidDecoder;
using obd::session_line;
using obd::status_line;
using obd::StatusReport;
using obd::supported_line;
using obd::value_line;

constexpr std::uint8_t kServiceCurrentData = 0x01;
constexpr std::uint8_t kSubFunctionNotSupported = 0x12;
constexpr std::uint8_t kBusyRepeatRequest = 0x21;
constexpr double kBusyChance = 0.04;       // the gearbox ECU is sometimes too busy to answer
constexpr double kLostReplyChance = 0.10;  // with CAN errors, replies that never arrive
constexpr std::size_t kShownCommandBytes = 32;

std::optional<std::string> make_uuid(const SimOptions& options) {
  if (options.no_uuid) return std::nullopt;
  char text[32];
  // The mask leaves 48 bits, which fill exactly 12 hex digits, so the text is 16 characters and
  // fits the buffer. The same seed gives the same identifier.
  const int length = std::snprintf(
      text, sizeof text, "lmq-%012llx",
      static_cast<unsigned long long>(mix64(options.seed ^ 0x5EEDF00DULL) & 0xFFFFFFFFFFFFULL));
  return std::string(text, static_cast<std::size_t>(length));
}

// An unknown command is echoed in the error text: printable ASCII only, and short.
std::string shown_command(std::string_view line) {
  std::string shown;
  for (const char c : line.substr(0, kShownCommandBytes)) {
    shown.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  if (line.size() > kShownCommandBytes) shown += "...";
  return shown;
}

}  // namespace

// The car, the identifier and the random draws all start from the one seed, so the same options
// and the same calls at the same times repeat the draws.
Firmware::Firmware(const SimOptions& options)
    : options_(options),
      vehicle_(options.seed, options.drive),
      uuid_(make_uuid(options)),
      rng_(mix64(options.seed ^ 0xF1F1F1F1ULL)),
      core_({.reach = firmware::Reach::EachEcu,
             .scan_ms = options.scan_ms,
             .rescan = true,
             .record_resumes = !options.record_idle,
             .plan_each_page = false}) {}

bool Firmware::chance(double probability) {
  rng_ = mix64(rng_);
  // The top 53 bits times 2^-53 give a number from 0 up to but not including 1, so probability 0
  // does not hit and 1 does. Each call moves the generator on: a draw added or removed anywhere
  // shifts the later ones.
  return static_cast<double>(rng_ >> 11) * (1.0 / 9007199254740992.0) < probability;
}

void Firmware::opened(std::int64_t now) {
  // A new connection starts a fresh session; the saved PID list lives in flash and stays.
  core_.connect(now + 200);
  // Polling waits until follow() sees the core start.
  next_poll_ = kNever;
  // Time without a link adds no background frames, because the frame clock restarts here.
  frames_clock_ = now;
  error_at_ = options_.error_after_ms ? now + *options_.error_after_ms : kNever;
  next_garbage_ = options_.garbage ? now + 1000 : kNever;
  next_flood_ = options_.flood_after_ms ? now + *options_.flood_after_ms : kNever;
  // The flood begins anew with the connection, while the serial of the made-up keys and the
  // traffic counters run on.
  flood_sent_ = 0;
  next_new_keys_ = options_.new_keys ? now + kNewKeysStepMs : kNever;
}

std::int64_t Firmware::next_due_ms() const {
  if (!link_open()) return kNever;
  // Each deadline listed here needs its own branch in advance(). One without a branch would end in
  // the poll step and stay due, and the loop would not finish.
  return std::min({core_.next_status(), next_poll_, core_.next_speeds(), core_.next_rescan(),
                   core_.window_end(), error_at_, next_garbage_, next_flood_, next_new_keys_});
}

void Firmware::receive(std::string_view line, std::int64_t now) {
  if (!link_open()) return;
  // Events that were due before the command are sent first, from the state as it was then.
  advance(now);
  std::string_view text = line;
  while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // The parser gets the trimmed text, while the line as received goes along for the error
  // messages.
  handle(obd::parse_command(text), line, now);
}

void Firmware::handle(const std::optional<obd::InterfaceCommand>& command, std::string_view line,
                      std::int64_t now) {
  if (!command) {
    const bool mask = line.starts_with("MASK ");
    emit(error_line(ts(now),
                    (mask ? "Invalid MASK command: " : "Unknown command: ") + shown_command(line)));
    return;
  }
  // Answered before the core is asked, so a PING leaves the session and the poll beat as they are.
  if (command->word == "PING") {
    emit(hello_line(HelloInfo{.device = options_.name,
                              .firmware = options_.firmware,
                              .device_uuid = uuid_,
                              .poll_interval_ms = firmware::kPollIntervalMs,
                              .priority_hz = firmware::kPriorityHz}));
    if (options_.extra_line) emit(*options_.extra_line);
    return;
  }
  // The core does not see this POLL. It is told to discover only if it is paused or polling, so a
  // discovery already running is not restarted.
  if (command->word == "POLL" && options_.ignore_poll) {
    // Old firmware: keeps discovering, re-reading and announcing the supported pages.
    if (core_.paused() || core_.mode() == firmware::FirmwareCore::Mode::Poll)
      follow(core_.discover(now), now);
    send_status(now);
    return;
  }
  const firmware::Answer answer = core_.take(*command, now);
  if (!answer.taken) {
    // The adapters' own commands (diagnostics, RAW, CUSTOM, ONE PID) included: this firmware
    // reads live data only.
    emit(error_line(ts(now), "Unknown command: " + shown_command(line)));
    return;
  }
  // The acknowledgement goes out before the status that reports the new state.
  if (answer.session_started && !options_.no_start_ack) emit(session_line(ts(now), "started"));
  follow(answer.change, now);
  if (answer.status) send_status(now);
}

// A change other than these two leaves the poll beat where it is.
void Firmware::follow(firmware::Change change, std::int64_t now) {
  if (change == firmware::Change::Started) {
    // The first beat asks the plan's first request; the speeds come on the next one.
    next_poll_ = now;
    core_.speeds_asked(now);
  }
  if (change == firmware::Change::Stopped) next_poll_ = kNever;
}

// Catches up in time order and stamps each event with its due time, not with the time of the call.
// With garbage on and a link opened at 0, one call at 5000 sends the lines of 1000, 3000 and 5000
// with those times. A branch has to move its deadline on, or the loop would repeat it forever.
// When deadlines coincide, the order of the branches decides, status first.
void Firmware::advance(std::int64_t now) {
  while (link_open()) {
    const std::int64_t due = next_due_ms();
    if (due > now) break;
    if (due == core_.next_status()) {
      send_status(due);
      core_.status_sent(due);
    } else if (due == core_.window_end()) {
      end_scan(due);
    } else if (due == error_at_) {
      emit(error_line(ts(due), options_.error_text));
      // The error is sent once per connection.
      error_at_ = kNever;
    } else if (due == next_garbage_) {
      send_garbage(due);
      next_garbage_ = due + kGarbageIntervalMs;
    } else if (due == next_flood_) {
      flood_step(due);
    } else if (due == next_new_keys_) {
      new_keys_step(due);
      next_new_keys_ = due + kNewKeysStepMs;
    } else if (due == core_.next_rescan()) {
      core_.rescan(due);
    } else if (due == core_.next_speeds()) {
      priority_step(due);
      core_.speeds_asked(due);
    } else {
      poll_step(due);
      // Counting from the due time rather than from now keeps the beat free of drift when the host
      // calls late.
      next_poll_ = due + firmware::kPollIntervalMs;
    }
  }
}

void Firmware::end_scan(std::int64_t now) {
  if (!options_.no_start_ack) emit(session_line(ts(now), "expired"));
  // The window is closed before the status is sent, so the status shows what the core does next.
  follow(core_.end_window(now), now);
  send_status(now);
}

void Firmware::send_status(std::int64_t now) {
  // Background traffic is 2 frames per 5 ms, so 1000 ms add 400. The lower bound of 0 stops a time
  // that ran backwards from becoming a huge unsigned number. The division drops a remainder: 7 ms
  // add 2.
  frames_ += static_cast<std::uint64_t>(std::max<std::int64_t>(0, now - frames_clock_) * 2 / 5);
  frames_clock_ = now;
  BusCounters bus;
  if (options_.can_errors) {
    // Each status adds 1 or 2 send errors and 2 or 4 receive errors. These draws happen with CAN
    // errors on, so the option also shifts the later random outcomes.
    tx_errors_ += chance(0.5) ? 2 : 1;
    rx_errors_ += chance(0.5) ? 4 : 2;
    bus.bus_state = 2;  // error passive
  }
  bus.frames = frames_;
  bus.tx_errors = tx_errors_;
  bus.rx_errors = rx_errors_;
  bus.rx_missed = rx_missed_;
  bus.usb_dropped = usb_dropped_;
  StatusReport s = core_.status(now);
  s.ts_ms = ts(now);
  s.requests = requests_;
  s.replies = replies_;
  s.counters = bus;
  emit(status_line(s));
}

void Firmware::poll_step(std::int64_t now) {
  firmware::AcquisitionPlan& plan = core_.plan();
  // A page still to be read uses up the whole beat, so no reading is requested in it.
  if (const auto page = plan.page_to_read()) {
    read_page(*page, now);
    return;
  }
  if (const Target* target = plan.turn()) {
    request(*target, now);
    // The turn passes on whether or not the ECU answered, so a silent one does not hold up the
    // others.
    plan.take_turn();
  }
}

void Firmware::priority_step(std::int64_t now) {
  for (const Target& target : core_.plan().priority()) request(target, now);
}

// A functional (broadcast) request for one supported-PID page; every ECU that has the page answers.
void Firmware::read_page(int page, std::int64_t now) {
  // One broadcast counts as one request however many ECUs answer, so replies can exceed requests.
  ++requests_;
  ++frames_;
  for (const SimEcu& ecu : vehicle_ecus()) {
    const auto mask = ecu.page_mask(page);
    if (!mask) continue;
    const std::uint8_t data[4] = {
        static_cast<std::uint8_t>(*mask >> 24), static_cast<std::uint8_t>(*mask >> 16),
        static_cast<std::uint8_t>(*mask >> 8), static_cast<std::uint8_t>(*mask)};
    emit(obd_line(ts(now), ecu.id, static_cast<std::uint8_t>(page), data));
    emit(supported_line(ts(now), ecu.id, page, *mask));
    note_reply(ecu.id);
    // The plan learns the page from each answer, and page_finished() follows once all ECUs have
    // had their chance, also when none has the page.
    core_.plan().page_answered(ecu.id, page, *mask);
  }
  core_.page_finished();
}

// Counts the request before anything can fail. A missing ECU or a lost reply ends in silence,
// while a refusal is still an answer and counts as a reply.
void Firmware::request(const Target& target, std::int64_t now) {
  ++requests_;
  ++frames_;
  const SimEcu* ecu = find_ecu(target.ecu);
  if (ecu == nullptr) return;  // nobody answers on that identifier
  if (options_.can_errors && chance(kLostReplyChance)) {
    ++rx_missed_;
    return;
  }
  if (!ecu->supports(target.pid)) {
    emit(negative_line(ts(now), ecu->id, kServiceCurrentData, kSubFunctionNotSupported));
    note_reply(ecu->id);
    return;
  }
  // The identifier is tested first, so requests to 0x7E8 are not refused as busy and use up no
  // random number here.
  if (ecu->id != 0x7E8 && chance(kBusyChance)) {
    emit(negative_line(ts(now), ecu->id, kServiceCurrentData, kBusyRepeatRequest));
    note_reply(ecu->id);
    return;
  }
  const std::vector<std::uint8_t> data = encode_pid(target.pid, vehicle_.at(now));
  emit(obd_line(ts(now), ecu->id, target.pid, data));
  if (const auto decoder = decoder_for(target.pid)) {
    // The value is decoded from the bytes just sent, not taken from the model, so the reading
    // carries the same rounding as the raw line. A PID without a decoder sends the raw line alone.
    if (const auto value = decode_pid(target.pid, data)) {
      PidDecoder shown = *decoder;
      if (options_.reading_text) shown.key = shown.name = shown.unit = *options_.reading_text;
      emit(value_line(ts(now), ecu->id, shown, *value));
    }
  }
  note_reply(ecu->id);
}

// Refusals come through here as well. The core is told which ECU replied.
void Firmware::note_reply(int ecu) {
  ++replies_;
  ++frames_;
  core_.note_reply(ecu);
}

// The index goes up with each line and is kept across connections, so the kinds continue in turn.
void Firmware::send_garbage(std::int64_t now) { emit(garbage_line(garbage_index_++, ts(now))); }

// A firmware with a huge decoder table: every reading has a key of its own, so the program keeps
// each one apart.
void Firmware::flood_step(std::int64_t now) {
  const std::string name(250, 'N');
  for (int i = 0; i < kFloodChunk && flood_sent_ < kFloodReadings; ++i, ++flood_sent_) {
    std::string key = "flood_" + std::to_string(flood_sent_) + "_";
    // The serial stands at the front, so padding to 200 characters keeps the keys distinct.
    key.resize(200, 'k');
    const PidDecoder decoder{
        static_cast<std::uint8_t>(1 + flood_sent_ % 31), key, name, "u", 0, 100};
    emit(value_line(ts(now), 0x7E8, decoder, flood_sent_ % 100));
  }
  // 1500 readings in chunks of 50 take 30 steps. Afterwards the flood stays off until the link is
  // opened again.
  next_flood_ = flood_sent_ < kFloodReadings ? now + kFloodStepMs : kNever;
}

// A firmware that makes up readings: every one under a key it never sent before, far more than
// the link carries (what it cannot take is dropped as any output over the bound is).
void Firmware::new_keys_step(std::int64_t now) {
  // The serial rises with each reading and is not reset on a new connection, so keys do not come
  // back there either.
  for (int i = 0; i < kNewKeysPerStep; ++i, ++new_key_serial_) {
    const std::string key = "made_up_" + std::to_string(new_key_serial_);
    const PidDecoder decoder{
        static_cast<std::uint8_t>(1 + new_key_serial_ % 31), key, key, "u", 0, 100};
    emit(value_line(ts(now), 0x7E8, decoder, static_cast<double>(new_key_serial_ % 100)));
  }
}

}  // namespace zelk::sim
