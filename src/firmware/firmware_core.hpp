#pragma once

#include <cstdint>

#include "firmware/acquisition_plan.hpp"
#include "obd/command_grammar.hpp"
#include "obd/device_messages.hpp"

namespace zelk::firmware {

inline constexpr int kPollIntervalMs = 100;  // one request in turn per interval, as announced
inline constexpr int kPriorityHz = 10;       // engine speed and vehicle speed
inline constexpr int kStatusIntervalMs = 1000;
inline constexpr int kRecordHoldMs = 15000;  // RECORD keep-alives come every 5 s
inline constexpr std::int64_t kScanMs = 60000;
inline constexpr int kRescanIntervalMs = 10000;  // discovery may re-read the supported pages
inline constexpr std::int64_t kNever = INT64_MAX;

// What one firmware does its own way.
struct CoreSettings {
  Reach reach = Reach::EachEcu;
  std::int64_t scan_ms = kScanMs;  // the discovery window after START
  bool rescan = false;             // discovery re-reads the pages every kRescanIntervalMs
  bool record_resumes = true;      // RECORD takes an idle interface back to acquiring
  // Each page's PIDs are asked as soon as it is read (a slow bus), not after the last page.
  bool plan_each_page = true;
};

// What a call did to the acquisition, for a side that paces its own requests.
enum class Change {
  None,
  Started,    // acquisition (re)started now: the plan's turns from the first
  Replanned,  // the plan's turns from the first and the speeds at once, on the running beats
  Stopped,    // idle: nothing is asked
};

// What a firmware says to one of the core's commands, in this order.
struct Answer {
  bool taken = false;            // START, PAUSE, RECORD, CLEAR, MASK or POLL
  bool session_started = false;  // a session "started" (START)
  bool status = false;           // a status at once
  Change change = Change::None;
};

// The interface's firmware without any way to reach a vehicle: the commands START, PAUSE,
// RECORD, CLEAR, MASK and POLL, the modes they lead to, the discovery window, the RECORD hold and
// the beats of the status and of the speeds. Pure logic on a given clock, no I/O, no threads:
// the simulator asks its car, the ELM327 layer an adapter, and both tell the core what came back.
class FirmwareCore {
 public:
  enum class Mode { Idle, Scan, Monitor, Poll };

  explicit FirmwareCore(CoreSettings settings)
      : settings_(settings), plan_(settings.reach, settings.plan_each_page) {}

  // A new connection: idle, nothing discovered, the first status at `first_status_ms`. The saved
  // list lives in flash and stays.
  void connect(std::int64_t first_status_ms);

  // One of the commands below by its word; anything else is not taken (the side's own words).
  Answer take(const obd::InterfaceCommand& command, std::int64_t now);

  Change start(std::int64_t now);   // START: discovery for the window
  Change pause();                   // PAUSE
  Change record(std::int64_t now);  // RECORD: the hold, and acquisition again when idle
  void clear();                     // CLEAR: the saved list, and POLL with it
  void mask(int ecu, int page_index, std::uint32_t mask);  // MASK
  Change poll(std::int64_t now);                           // POLL: the saved list alone
  Change discover(std::int64_t now);  // discovery without a window (an old firmware's POLL)

  // The window closes: "expired", then idle unless a recording holds it (back to the saved list
  // when one was armed, else discovery goes on).
  std::int64_t window_end() const { return window_end_; }
  Change end_window(std::int64_t now);

  std::int64_t next_status() const { return next_status_; }
  void status_sent(std::int64_t at) { next_status_ = at + kStatusIntervalMs; }
  std::int64_t next_rescan() const { return next_rescan_; }
  void rescan(std::int64_t now);
  // The speeds' beat: they are due from next_speeds(); asked, they are due again a beat later.
  std::int64_t next_speeds() const { return next_speeds_; }
  void speeds_asked(std::int64_t now) { next_speeds_ = now + 1000 / kPriorityHz; }

  Mode mode() const { return mode_; }
  bool paused() const { return mode_ == Mode::Idle; }
  bool recording(std::int64_t now) const { return now < record_until_; }
  // The lowest ECU that answered on this connection; -1 before any did.
  int primary_ecu() const { return primary_ecu_; }
  void note_reply(int ecu);
  // A status at `now` as far as the core knows it: the main ECU, paused, recording and the rates.
  // The side adds its counters (and its own clock, if it keeps one).
  obd::StatusReport status(std::int64_t now) const;

  AcquisitionPlan& plan() { return plan_; }
  const AcquisitionPlan& plan() const { return plan_; }
  // Every page read rebuilds the plan from what the pages named.
  void page_finished() { plan_.page_finished(); }

 private:
  Change acquire(Mode mode, std::int64_t now);
  void rebuild() { plan_.rebuild(mode_ == Mode::Poll); }

  CoreSettings settings_;
  AcquisitionPlan plan_;
  Mode mode_ = Mode::Idle;
  bool poll_armed_ = false;  // POLL was accepted since the last CLEAR
  int primary_ecu_ = -1;
  std::int64_t record_until_ = 0;
  std::int64_t window_end_ = kNever;
  std::int64_t next_status_ = kNever;
  std::int64_t next_rescan_ = kNever;
  std::int64_t next_speeds_ = kNever;
};

}  // namespace zelk::firmware
