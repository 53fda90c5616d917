/*
 * Moves between idle, scan, monitor and poll on commands and on times the caller passes in. START,
 * POLL and a RECORD that resumes meet in acquire(), which sets the mode, the plan and the
 * deadlines together. The caller compares those deadlines with its own clock; kNever switches one
 * off.
 */
#include "firmware/firmware_core.hpp"

namespace zelk::firmware {

void FirmwareCore::connect(std::int64_t first_status_ms) {
  mode_ = Mode::Idle;
  primary_ecu_ = -1;
  // poll_armed_ survives along with the saved list, so a RECORD on the new connection can resume
  // polling.
  plan_.forget_discovered();
  record_until_ = 0;
  window_end_ = next_rescan_ = next_speeds_ = kNever;
  next_status_ = first_status_ms;
}

Answer FirmwareCore::take(const obd::InterfaceCommand& command, std::int64_t now) {
  const std::string& word = command.word;
  if (word == "START") return {true, true, true, start(now)};
  if (word == "PAUSE") return {true, false, true, pause()};
  if (word == "RECORD") return {true, false, true, record(now)};
  if (word == "POLL") return {true, false, true, poll(now)};
  if (word == "CLEAR") {
    clear();
  } else if (word == "MASK") {
    mask(command.ecu, command.page_index, command.mask);
  } else {
    return {};
  }
  return {.taken = true};
}

Change FirmwareCore::acquire(Mode mode, std::int64_t now) {
  // Set before rebuild(), which reads the mode to choose between the saved list and the discovered
  // PIDs.
  mode_ = mode;
  window_end_ = kNever;
  plan_.restart_turns();
  if (mode == Mode::Poll) {
    plan_.stop_reading_pages();
    next_rescan_ = kNever;
  } else {
    // Discovery starts from nothing, so the rebuild below leaves no targets until a page is
    // finished.
    plan_.discover();
    next_rescan_ = settings_.rescan ? now + kRescanIntervalMs : kNever;
  }
  rebuild();
  next_speeds_ = now;
  return Change::Started;
}

Change FirmwareCore::start(std::int64_t now) {
  acquire(Mode::Scan, now);
  // Must follow acquire(), which resets the window to kNever.
  window_end_ = now + settings_.scan_ms;
  return Change::Started;
}

Change FirmwareCore::pause() {
  mode_ = Mode::Idle;
  plan_.stop_reading_pages();
  window_end_ = next_rescan_ = next_speeds_ = kNever;
  return Change::Stopped;
}

Change FirmwareCore::record(std::int64_t now) {
  // Extended in every mode, even when nothing else changes: a RECORD at 1000 holds until just
  // before 16000.
  record_until_ = now + kRecordHoldMs;
  if (mode_ != Mode::Idle || !settings_.record_resumes) return Change::None;
  return acquire(poll_armed_ ? Mode::Poll : Mode::Monitor, now);
}

void FirmwareCore::clear() {
  plan_.clear_saved_list();
  poll_armed_ = false;
  // Other modes take their targets from discovery, so a changed saved list matters to them only
  // once polling starts.
  if (mode_ == Mode::Poll) rebuild();
}

void FirmwareCore::mask(int ecu, int page_index, std::uint32_t mask) {
  plan_.add_to_saved_list(ecu, page_index, mask);
  if (mode_ == Mode::Poll) rebuild();
}

Change FirmwareCore::poll(std::int64_t now) {
  poll_armed_ = true;
  return acquire(Mode::Poll, now);
}

Change FirmwareCore::discover(std::int64_t now) { return acquire(Mode::Monitor, now); }

Change FirmwareCore::end_window(std::int64_t now) {
  // Without a running RECORD hold, the end of the window acts like PAUSE.
  if (!recording(now)) return pause();
  // The computer is recording: the readings keep coming, so no second of the recording goes
  // without them (a pause here waited for the next RECORD and a new discovery). Armed before the
  // scan, it goes back to the saved list.
  if (poll_armed_) {
    acquire(Mode::Poll, now);
    return Change::Replanned;
  }
  // Targets, page reading and beats carry on untouched, hence no change to report.
  mode_ = Mode::Monitor;
  window_end_ = kNever;
  return Change::None;
}

void FirmwareCore::rescan(std::int64_t now) {
  // PIDs already found keep being asked while the pages are read again.
  plan_.reread_pages();
  next_rescan_ = now + kRescanIntervalMs;
}

obd::StatusReport FirmwareCore::status(std::int64_t now) const {
  obd::StatusReport report;
  report.ts_ms = now;
  report.ecu = primary_ecu_;
  report.paused = paused();
  report.recording = recording(now);
  report.poll_interval_ms = kPollIntervalMs;
  report.priority_hz = kPriorityHz;
  return report;
}

void FirmwareCore::note_reply(int ecu) {
  // The lowest identifier wins whatever the order: 0x7E9 gives way once 0x7E8 answers.
  if (primary_ecu_ < 0 || ecu < primary_ecu_) primary_ecu_ = ecu;
}

}  // namespace zelk::firmware
