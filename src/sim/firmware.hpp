#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/firmware_core.hpp"
#include "obd/command_grammar.hpp"
#include "sim/line_device.hpp"
#include "sim/sim_options.hpp"
#include "sim/vehicle_model.hpp"

namespace zelk::sim {

// The interface firmware as pure logic: no I/O and no clock of its own, so tests drive it with
// any time they like. It runs the firmware core against the simulated car, one request in turn
// each poll interval and the speeds on their beat, and streams NDJSON messages.
class Firmware final : public LineDevice {
 public:
  static constexpr int kGarbageIntervalMs = 2000;
  static constexpr std::int64_t kBootMs = 4200;  // the interface clock ran before the link
  static constexpr int kFloodReadings = 1500;
  static constexpr int kFloodChunk = 50;  // readings per step: stays well inside the output bound
  static constexpr int kFloodStepMs = 50;
  // new-keys: 2,000 made-up readings a second, more than ten times what the link carries.
  static constexpr int kNewKeysPerStep = 20;
  static constexpr int kNewKeysStepMs = 10;

  explicit Firmware(const SimOptions& options);

  void receive(std::string_view line, std::int64_t now_ms) override;
  void advance(std::int64_t now_ms) override;
  std::int64_t next_due_ms() const override;
  void note_dropped(std::uint64_t lines) override { usb_dropped_ += lines; }

  const std::optional<std::string>& device_uuid() const { return uuid_; }

 private:
  using Target = firmware::AcquisitionPlan::Target;
  static constexpr std::int64_t kNever = firmware::kNever;

  void opened(std::int64_t now_ms) override;

  std::int64_t ts(std::int64_t now) const { return now + kBootMs; }
  bool chance(double probability);

  void handle(const std::optional<obd::InterfaceCommand>& command, std::string_view line,
              std::int64_t now);
  // The poll beat follows the core: from a new start on, none while idle.
  void follow(firmware::Change change, std::int64_t now);
  void send_status(std::int64_t now);
  void poll_step(std::int64_t now);
  void priority_step(std::int64_t now);
  void read_page(int page, std::int64_t now);
  void request(const Target& target, std::int64_t now);
  void note_reply(int ecu);
  void end_scan(std::int64_t now);
  void send_garbage(std::int64_t now);
  void flood_step(std::int64_t now);
  void new_keys_step(std::int64_t now);

  SimOptions options_;
  VehicleModel vehicle_;
  std::optional<std::string> uuid_;
  std::uint64_t rng_;

  firmware::FirmwareCore core_;
  std::int64_t next_poll_ = kNever;
  std::int64_t error_at_ = kNever;
  std::int64_t next_garbage_ = kNever;
  std::int64_t next_flood_ = kNever;
  std::int64_t next_new_keys_ = kNever;
  int flood_sent_ = 0;
  std::size_t garbage_index_ = 0;
  std::uint64_t new_key_serial_ = 0;

  std::uint64_t frames_ = 0;
  std::int64_t frames_clock_ = 0;
  std::uint64_t requests_ = 0;
  std::uint64_t replies_ = 0;
  std::uint64_t tx_errors_ = 0;
  std::uint64_t rx_errors_ = 0;
  std::uint64_t rx_missed_ = 0;
  std::uint64_t usb_dropped_ = 0;
};

}  // namespace zelk::sim
