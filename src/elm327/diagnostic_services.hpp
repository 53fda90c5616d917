#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "elm327/reply.hpp"
#include "obd/diagnostic_messages.hpp"
#include "obd/vehicle_info.hpp"

namespace zelk::elm327 {

// What one diagnostic request has gathered so far: the texts still to send, the device
// messages ready to go, and what several answers build up before it ends.
struct DiagnosticWork {
  struct Freeze {
    std::string code;
    std::vector<obd::FreezeReading> readings;
  };

  std::deque<std::string> queue;
  std::vector<std::string> output;
  int dropped = 0;  // answers that could not be read
  bool engine_running = false;
  std::map<int, Freeze> freeze;
  std::map<int, obd::VehicleInfo> vehicle;
  std::set<std::uint8_t> monitors_asked;

  // Starts over with `requests`; the messages not yet taken stay.
  void begin(std::deque<std::string> requests);
};

// One diagnostic service: what a read asks of it, in order, and how its answers are read. A
// new service is a file with its reader and a row in the table.
struct DiagnosticService {
  std::uint8_t service;
  std::vector<std::string> read_requests;
  bool can_only;  // older buses answer it in another form
  // One ECU's positive answer to one of its requests.
  void (*take)(const EcuMessage& message, std::int64_t now, DiagnosticWork& work);
  // Once the whole reply to `asked` is in; may be null.
  void (*answered)(std::string_view asked, DiagnosticWork& work);
  // When the request ends: the messages built from several answers; may be null.
  void (*finish)(std::int64_t now, DiagnosticWork& work);
};

// The services in the order a read asks them.
std::span<const DiagnosticService> diagnostic_services();
const DiagnosticService* diagnostic_service(std::uint8_t service);

// The byte at `index` of a request text ("020C00"), if it has one.
std::optional<std::uint8_t> request_byte(std::string_view request, std::size_t index);

void take_current_data(const EcuMessage& message, std::int64_t now, DiagnosticWork& work);
void take_freeze_frame(const EcuMessage& message, std::int64_t now, DiagnosticWork& work);
void ask_freeze_page(std::string_view asked, DiagnosticWork& work);
void finish_freeze_frames(std::int64_t now, DiagnosticWork& work);
void take_trouble_codes(const EcuMessage& message, std::int64_t now, DiagnosticWork& work);
void take_cleared(const EcuMessage& message, std::int64_t now, DiagnosticWork& work);
void take_monitor_tests(const EcuMessage& message, std::int64_t now, DiagnosticWork& work);
void take_vehicle_info(const EcuMessage& message, std::int64_t now, DiagnosticWork& work);
void finish_vehicle_info(std::int64_t now, DiagnosticWork& work);

}  // namespace zelk::elm327
