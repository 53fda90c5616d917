#include "sim/firmware.hpp"

#include <algorithm>
#include <cstdio>

#include "obd/command_grammar.hpp"
#include "obd/device_messages.hpp"
#include "obd/mode01.hpp"
#include "obd/supported_pages.hpp"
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
using obd::kLastPage;
using obd::negative_line;
using obd::obd_line;
using obd::PidDecoder;
using obd::pids_of_mask;
using obd::session_line;
using obd::status_line;
using obd::StatusReport;
using obd::supported_line;
using obd::value_line;

constexpr std::uint8_t kServiceCurrentData = 0x01;
constexpr std::uint8_t kSubFunctionNotSupported = 0x12;
constexpr std::uint8_t kBusyRepeatRequest = 0x21;
constexpr std::uint8_t kEngineSpeedPid = 0x0C;
constexpr std::uint8_t kVehicleSpeedPid = 0x0D;
constexpr double kBusyChance = 0.04;       // the gearbox ECU is sometimes too busy to answer
constexpr double kLostReplyChance = 0.10;  // with CAN errors, replies that never arrive
constexpr std::size_t kShownCommandBytes = 32;

std::optional<std::string> make_uuid(const SimOptions& options) {
  if (options.no_uuid) return std::nullopt;
  char text[32];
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

Firmware::Firmware(const SimOptions& options)
    : options_(options),
      vehicle_(options.seed, options.drive),
      uuid_(make_uuid(options)),
      rng_(mix64(options.seed ^ 0xF1F1F1F1ULL)) {}

bool Firmware::chance(double probability) {
  rng_ = mix64(rng_);
  return static_cast<double>(rng_ >> 11) * (1.0 / 9007199254740992.0) < probability;
}

void Firmware::link_opened(std::int64_t now) {
  // A new connection starts a fresh session; the saved PID list lives in flash and stays.
  link_open_ = true;
  output_.clear();
  mode_ = Mode::Idle;
  primary_ecu_ = -1;
  page_to_read_.reset();
  discovered_.clear();
  round_robin_.clear();
  priority_.clear();
  next_poll_ = next_priority_ = next_rescan_ = scan_end_ = kNever;
  record_until_ = 0;
  frames_clock_ = now;
  next_status_ = now + 200;
  error_at_ = options_.error_after_ms ? now + *options_.error_after_ms : kNever;
  next_garbage_ = options_.garbage ? now + 1000 : kNever;
  next_flood_ = options_.flood_after_ms ? now + *options_.flood_after_ms : kNever;
  flood_sent_ = 0;
  next_new_keys_ = options_.new_keys ? now + kNewKeysStepMs : kNever;
}

void Firmware::link_closed(std::int64_t /*now*/) {
  link_open_ = false;
  output_.clear();
}

std::vector<std::string> Firmware::take_output() {
  std::vector<std::string> out;
  out.swap(output_);
  return out;
}

std::int64_t Firmware::next_due_ms() const {
  if (!link_open_) return kNever;
  return std::min({next_status_, next_poll_, next_priority_, next_rescan_, scan_end_, error_at_,
                   next_garbage_, next_flood_, next_new_keys_});
}

void Firmware::note_dropped(std::uint64_t lines) { usb_dropped_ += lines; }

void Firmware::receive(std::string_view line, std::int64_t now) {
  if (!link_open_) return;
  advance(now);
  std::string_view text = line;
  while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  handle(obd::parse_command(text), line, now);
}

void Firmware::handle(const std::optional<obd::InterfaceCommand>& command, std::string_view line,
                      std::int64_t now) {
  const std::string_view word = command ? std::string_view(command->word) : std::string_view();
  if (word == "PING") {
    emit(hello_line(HelloInfo{.device = options_.name,
                              .firmware = options_.firmware,
                              .device_uuid = uuid_,
                              .poll_interval_ms = kPollIntervalMs,
                              .priority_hz = kPriorityHz}));
    if (options_.extra_line) emit(*options_.extra_line);
  } else if (word == "START") {
    if (!options_.no_start_ack) emit(session_line(ts(now), "started"));
    start_acquisition(Mode::Scan, now);
    scan_end_ = now + options_.scan_ms;
    send_status(now);
  } else if (word == "PAUSE") {
    pause(now);
  } else if (word == "RECORD") {
    record_until_ = now + kRecordHoldMs;
    if (mode_ == Mode::Idle && !options_.record_idle)
      start_acquisition(poll_armed_ ? Mode::Poll : Mode::Monitor, now);
    send_status(now);
  } else if (word == "CLEAR") {
    saved_list_.clear();
    poll_armed_ = false;
    if (mode_ == Mode::Poll) rebuild_targets();
  } else if (word == "MASK") {
    saved_list_[command->ecu][command->page_index] |= command->mask;
    if (mode_ == Mode::Poll) rebuild_targets();
  } else if (word == "POLL") {
    if (options_.ignore_poll) {
      // Old firmware: keeps discovering, re-reading and announcing the supported pages.
      if (mode_ == Mode::Idle || mode_ == Mode::Poll) start_acquisition(Mode::Monitor, now);
    } else {
      poll_armed_ = true;
      start_acquisition(Mode::Poll, now);
    }
    send_status(now);
  } else if (!command && line.starts_with("MASK ")) {
    emit(error_line(ts(now), "Invalid MASK command: " + shown_command(line)));
  } else {
    // The adapters' own commands (diagnostics, RAW, CUSTOM, ONE PID) included: this firmware
    // reads live data only.
    emit(error_line(ts(now), "Unknown command: " + shown_command(line)));
  }
}

void Firmware::start_acquisition(Mode mode, std::int64_t now) {
  mode_ = mode;
  scan_end_ = kNever;
  round_robin_index_ = 0;
  if (mode == Mode::Poll) {
    page_to_read_.reset();
    next_rescan_ = kNever;
  } else {
    discovered_.clear();
    page_to_read_ = 0;
    next_rescan_ = now + kRescanIntervalMs;
  }
  rebuild_targets();
  next_poll_ = now;
  next_priority_ = now + 1000 / kPriorityHz;
}

void Firmware::pause(std::int64_t now) {
  mode_ = Mode::Idle;
  page_to_read_.reset();
  next_poll_ = next_priority_ = next_rescan_ = scan_end_ = kNever;
  send_status(now);
}

void Firmware::rebuild_targets() {
  round_robin_.clear();
  priority_.clear();
  auto add = [this](int ecu, std::uint8_t pid, bool may_prioritise) {
    const bool fast = may_prioritise && (pid == kEngineSpeedPid || pid == kVehicleSpeedPid);
    (fast ? priority_ : round_robin_).push_back(Target{ecu, pid});
  };
  if (mode_ == Mode::Poll) {
    for (const auto& [ecu, masks] : saved_list_) {
      for (std::size_t index = 0; index < masks.size(); ++index) {
        for (const std::uint8_t pid : pids_of_mask(static_cast<int>(index) * 32, masks[index])) {
          add(ecu, pid, true);
        }
      }
    }
  } else {
    // Discovery polls everything advertised; only the main ECU's speeds go at the fast rate.
    const int main_ecu = discovered_.empty() ? -1 : discovered_.begin()->first;
    for (const auto& [ecu, pids] : discovered_) {
      for (const std::uint8_t pid : pids) add(ecu, pid, ecu == main_ecu);
    }
  }
  if (round_robin_index_ >= round_robin_.size()) round_robin_index_ = 0;
}

void Firmware::advance(std::int64_t now) {
  while (link_open_) {
    const std::int64_t due = next_due_ms();
    if (due > now) break;
    if (due == next_status_) {
      send_status(due);
      next_status_ = due + kStatusIntervalMs;
    } else if (due == scan_end_) {
      end_scan(due);
    } else if (due == error_at_) {
      emit(error_line(ts(due), options_.error_text));
      error_at_ = kNever;
    } else if (due == next_garbage_) {
      send_garbage(due);
      next_garbage_ = due + kGarbageIntervalMs;
    } else if (due == next_flood_) {
      flood_step(due);
    } else if (due == next_new_keys_) {
      new_keys_step(due);
      next_new_keys_ = due + kNewKeysStepMs;
    } else if (due == next_rescan_) {
      page_to_read_ = 0;
      next_rescan_ = due + kRescanIntervalMs;
    } else if (due == next_priority_) {
      priority_step(due);
      next_priority_ = due + 1000 / kPriorityHz;
    } else {
      poll_step(due);
      next_poll_ = due + kPollIntervalMs;
    }
  }
}

void Firmware::end_scan(std::int64_t now) {
  if (!options_.no_start_ack) emit(session_line(ts(now), "expired"));
  if (now >= record_until_) {
    pause(now);
    return;
  }
  // The computer is recording: what the scan found keeps coming, so no second of the recording
  // goes without readings (a pause here waited for the next RECORD and a new discovery).
  // Armed before the scan, it goes back to the profile's PIDs, on the same beat.
  mode_ = poll_armed_ ? Mode::Poll : Mode::Monitor;
  scan_end_ = kNever;
  if (poll_armed_) {
    page_to_read_.reset();
    next_rescan_ = kNever;
    rebuild_targets();
  }
  send_status(now);
}

void Firmware::send_status(std::int64_t now) {
  frames_ += static_cast<std::uint64_t>(std::max<std::int64_t>(0, now - frames_clock_) * 2 / 5);
  frames_clock_ = now;
  BusCounters bus;
  if (options_.can_errors) {
    tx_errors_ += chance(0.5) ? 2 : 1;
    rx_errors_ += chance(0.5) ? 4 : 2;
    bus.bus_state = 2;  // error passive
  }
  bus.frames = frames_;
  bus.tx_errors = tx_errors_;
  bus.rx_errors = rx_errors_;
  bus.rx_missed = rx_missed_;
  bus.usb_dropped = usb_dropped_;
  StatusReport s;
  s.ts_ms = ts(now);
  s.ecu = primary_ecu_;
  s.requests = requests_;
  s.replies = replies_;
  s.paused = mode_ == Mode::Idle;
  s.recording = now < record_until_;
  s.poll_interval_ms = kPollIntervalMs;
  s.priority_hz = kPriorityHz;
  s.counters = bus;
  emit(status_line(s));
}

void Firmware::poll_step(std::int64_t now) {
  if (page_to_read_) {
    read_page(*page_to_read_, now);
    return;
  }
  if (round_robin_.empty()) return;
  request(round_robin_[round_robin_index_], now);
  round_robin_index_ = (round_robin_index_ + 1) % round_robin_.size();
}

void Firmware::priority_step(std::int64_t now) {
  for (const Target& target : priority_) request(target, now);
}

// A functional (broadcast) request for one supported-PID page; every ECU that has the page answers.
void Firmware::read_page(int page, std::int64_t now) {
  ++requests_;
  ++frames_;
  bool next_page = false;
  for (const SimEcu& ecu : vehicle_ecus()) {
    const auto mask = ecu.page_mask(page);
    if (!mask) continue;
    const std::uint8_t data[4] = {
        static_cast<std::uint8_t>(*mask >> 24), static_cast<std::uint8_t>(*mask >> 16),
        static_cast<std::uint8_t>(*mask >> 8), static_cast<std::uint8_t>(*mask)};
    emit(obd_line(ts(now), ecu.id, static_cast<std::uint8_t>(page), data));
    emit(supported_line(ts(now), ecu.id, page, *mask));
    note_reply(ecu.id);
    for (const std::uint8_t pid : pids_of_mask(page, *mask)) discovered_[ecu.id].insert(pid);
    next_page = next_page || (*mask & 1U) != 0;
  }
  page_to_read_ = next_page && page < kLastPage ? std::optional<int>(page + 32) : std::nullopt;
  if (!page_to_read_) rebuild_targets();
}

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
  if (ecu->id != 0x7E8 && chance(kBusyChance)) {
    emit(negative_line(ts(now), ecu->id, kServiceCurrentData, kBusyRepeatRequest));
    note_reply(ecu->id);
    return;
  }
  const std::vector<std::uint8_t> data = encode_pid(target.pid, vehicle_.at(now));
  emit(obd_line(ts(now), ecu->id, target.pid, data));
  if (const auto decoder = decoder_for(target.pid)) {
    if (const auto value = decode_pid(target.pid, data)) {
      PidDecoder shown = *decoder;
      if (options_.reading_text) shown.key = shown.name = shown.unit = *options_.reading_text;
      emit(value_line(ts(now), ecu->id, shown, *value));
    }
  }
  note_reply(ecu->id);
}

void Firmware::note_reply(int ecu) {
  ++replies_;
  ++frames_;
  if (primary_ecu_ < 0 || ecu < primary_ecu_) primary_ecu_ = ecu;
}

void Firmware::send_garbage(std::int64_t now) { emit(garbage_line(garbage_index_++, ts(now))); }

// A firmware with a huge decoder table: every reading has a key of its own, so the program keeps
// each one apart.
void Firmware::flood_step(std::int64_t now) {
  const std::string name(250, 'N');
  for (int i = 0; i < kFloodChunk && flood_sent_ < kFloodReadings; ++i, ++flood_sent_) {
    std::string key = "flood_" + std::to_string(flood_sent_) + "_";
    key.resize(200, 'k');
    const PidDecoder decoder{
        static_cast<std::uint8_t>(1 + flood_sent_ % 31), key, name, "u", 0, 100};
    emit(value_line(ts(now), 0x7E8, decoder, flood_sent_ % 100));
  }
  next_flood_ = flood_sent_ < kFloodReadings ? now + kFloodStepMs : kNever;
}

// A firmware that makes up readings: every one under a key it never sent before, far more than
// the link carries (what it cannot take is dropped as any output over the bound is).
void Firmware::new_keys_step(std::int64_t now) {
  for (int i = 0; i < kNewKeysPerStep; ++i, ++new_key_serial_) {
    const std::string key = "made_up_" + std::to_string(new_key_serial_);
    const PidDecoder decoder{
        static_cast<std::uint8_t>(1 + new_key_serial_ % 31), key, key, "u", 0, 100};
    emit(value_line(ts(now), 0x7E8, decoder, static_cast<double>(new_key_serial_ % 100)));
  }
}

}  // namespace zelk::sim
