#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/elm327_frames.hpp"
#include "sim/fault_memory.hpp"
#include "sim/line_device.hpp"
#include "sim/sim_options.hpp"
#include "sim/vehicle_model.hpp"

namespace zelk::sim {

// An ELM327 v1.5 adapter plugged into the simulated car, as pure logic like the interface's
// firmware: commands end with a carriage return, every answer ends with the ">" prompt, AT
// commands set it up and hex requests go to the car (answer_request), each after the bus's reply
// time. Its output is raw text with its own line ends (the host adds none).
class Elm327Device final : public LineDevice {
 public:
  static constexpr std::string_view kBanner = "ELM327 v1.5";
  static constexpr std::int64_t kResetMs = 300;     // ATZ: the chip restarts before its banner
  static constexpr std::uint64_t kGlitchEvery = 5;  // elm-glitches: one request in five fails
  static constexpr std::int64_t kAtMs = 1;
  static constexpr std::size_t kMaxRequestBytes =
      7;  // one CAN single frame: a service and six PIDs

  explicit Elm327Device(const SimOptions& options);

  void receive(std::string_view line, std::int64_t now_ms) override;
  void advance(std::int64_t now_ms) override;
  std::int64_t next_due_ms() const override;
  // A fixed-rate clone hears only noise at another rate.
  void note_line_rate(int baud) override { line_rate_ = baud; }
  // A clone that drops its USB link on ATZ.
  bool take_unplug_request() override { return std::exchange(drop_link_, false); }

 private:
  struct Settings {
    bool echo = true;
    bool linefeeds = false;
    bool headers = false;
    bool spaces = true;
    int protocol = 0;  // 0: automatic
    int header = 0;    // ATSH's 11-bit request identifier (0x7E1 ...); 0: the functional one
  };
  struct Pending {
    std::int64_t due;
    std::vector<std::string> lines;
  };
  static constexpr std::int64_t kNever = INT64_MAX;

  // Opening the port does not reset the chip: its settings stay as the last program left them, as
  // with a real adapter that stays powered from the car. An answer still due goes with its
  // connection.
  void opened(std::int64_t /*now_ms*/) override { pending_.reset(); }
  void closed(std::int64_t /*now_ms*/) override { pending_.reset(); }
  void reset();
  std::string line_end() const { return settings_.linefeeds ? "\r\n" : "\r"; }
  void reply(std::int64_t due, std::vector<std::string> lines);
  void at_command(std::string_view command, std::int64_t now);
  void request(std::string_view hex, std::int64_t now);
  std::optional<std::vector<std::string>> connect(std::int64_t& due);
  std::string protocol_number() const;
  // elm-glitches: spoils the answer's lines after the search's (`searched` of them).
  void glitch(std::vector<std::string>& lines, std::size_t searched) const;
  void set_header(std::string_view digits);

  SimOptions options_;
  VehicleModel vehicle_;
  FaultMemory faults_;
  int line_rate_ = 0;
  bool drop_link_ = false;
  Settings settings_;
  bool connected_ = false;  // the bus was found since the last reset
  int failed_searches_ = 0;
  std::uint64_t requests_ = 0;      // OBD requests heard, for the slow buses' reply times
  std::uint64_t glitch_count_ = 0;  // OBD requests answered, for elm-glitches
  std::optional<Pending> pending_;
};

}  // namespace zelk::sim
