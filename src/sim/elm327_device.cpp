#include "sim/elm327_device.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/hex.hpp"
#include "sim/elm327_services.hpp"

namespace zelk::sim {
namespace {

// ATDP's names of the buses, by ATDPN number.
std::string_view protocol_name(int protocol) {
  switch (protocol) {
    case 1:
      return "SAE J1850 PWM";
    case 2:
      return "SAE J1850 VPW";
    case 3:
      return "ISO 9141-2";
    case 4:
      return "ISO 14230-4 (KWP 5BAUD)";
    case 5:
      return "ISO 14230-4 (KWP FAST)";
    case 6:
      return "ISO 15765-4 (CAN 11/500)";
    case 7:
      return "ISO 15765-4 (CAN 29/500)";
    case 8:
      return "ISO 15765-4 (CAN 11/250)";
    case 9:
      return "ISO 15765-4 (CAN 29/250)";
    default:
      return "AUTO";
  }
}

// The adapter ignores spaces and case in what it is sent.
std::string normalised(std::string_view line) {
  std::string out;
  for (const char c : line) {
    if (c == ' ' || c == '\n' || c == '\t') continue;
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return out;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

Elm327Device::Elm327Device(const SimOptions& options)
    : options_(options), vehicle_(options.seed, options.drive), faults_(options.faults, vehicle_) {}

void Elm327Device::reset() {
  settings_ = Settings{};
  connected_ = false;
}

std::int64_t Elm327Device::next_due_ms() const {
  return link_open() && pending_ ? pending_->due : kNever;
}

void Elm327Device::advance(std::int64_t now) {
  if (!pending_ || pending_->due > now) return;
  std::string text;
  for (const std::string& line : pending_->lines) text += line + line_end();
  text += line_end() + ">";
  emit(std::move(text));
  pending_.reset();
}

void Elm327Device::reply(std::int64_t due, std::vector<std::string> lines) {
  pending_ = Pending{due, std::move(lines)};
}

void Elm327Device::receive(std::string_view line, std::int64_t now) {
  if (!link_open()) return;
  // At another line rate than its own a fixed-rate clone hears only noise.
  if (options_.elm_baud && line_rate_ != *options_.elm_baud) return;
  advance(now);
  if (pending_) {
    // Anything sent while the adapter waits for the car interrupts it; the byte is lost.
    pending_.reset();
    emit("STOPPED" + line_end() + line_end() + ">");
    return;
  }
  if (settings_.echo) emit(std::string(line) + line_end());
  const std::string command = normalised(line);
  if (command.empty()) {
    reply(now + kAtMs, {});
  } else if (starts_with(command, "AT")) {
    at_command(std::string_view(command).substr(2), now);
  } else {
    request(command, now);
  }
}

void Elm327Device::at_command(std::string_view command, std::int64_t now) {
  const auto flag = [&](std::string_view name, bool& setting, bool sticky = false) {
    if (command == std::string(name) + "0" || command == std::string(name) + "1") {
      if (!sticky) setting = command.back() == '1';
      return true;
    }
    return false;
  };
  // A lacked command is the name and perhaps its hex argument (ATST19): not ATDPN for ATD.
  const auto lacked = std::any_of(
      options_.elm_lacks.begin(), options_.elm_lacks.end(), [command](const std::string& name) {
        if (!starts_with(command, name)) return false;
        const std::string_view rest = command.substr(name.size());
        return std::all_of(rest.begin(), rest.end(),
                           [](char c) { return hex_digit_value(c) >= 0; });
      });
  if (lacked) {
    reply(now + kAtMs, {"?"});
    return;
  }
  if (command == "Z" || command == "WS") {
    reset();
    if (command == "Z" && options_.elm_drop_on_atz) {
      drop_link_ = true;
      return;
    }
    reply(now + kResetMs, {"", std::string(kBanner)});
  } else if (command == "I") {
    reply(now + kAtMs, {std::string(kBanner)});
  } else if (command == "@1") {
    reply(now + kAtMs, {"OBDII to RS232 Interpreter"});
  } else if (command == "D") {
    reset();
    reply(now + kAtMs, {"OK"});
  } else if (flag("E", settings_.echo, options_.elm_sticky_echo) ||
             flag("L", settings_.linefeeds) || flag("H", settings_.headers) ||
             flag("S", settings_.spaces, options_.elm_sticky_spaces) ||
             starts_with(command, "AT") || starts_with(command, "ST") ||
             starts_with(command, "CAF") || command == "M0") {
    reply(now + kAtMs, {"OK"});  // adaptive timing, timeouts, formatting: taken as they come
  } else if (starts_with(command, "SP") || starts_with(command, "TP")) {
    const std::string_view number = command.substr(command.size() > 3 ? 3 : 2);
    const int value = number.empty() ? -1 : hex_digit_value(number[0]);
    if (number.size() != 1 || value < 0 || value > 9) {
      reply(now + kAtMs, {"?"});
      return;
    }
    settings_.protocol = value;
    connected_ = false;
    reply(now + kAtMs, {"OK"});
  } else if (starts_with(command, "SH")) {
    set_header(command.substr(2));
    reply(now + kAtMs, {"OK"});
  } else if (command == "DPN") {
    reply(now + kAtMs, {protocol_number()});
  } else if (command == "DP") {
    const int shown =
        settings_.protocol == 0 && connected_ ? options_.elm_protocol : settings_.protocol;
    std::string name(protocol_name(shown));
    if (settings_.protocol == 0 && connected_) name = "AUTO, " + name;
    reply(now + kAtMs, {name});
  } else if (command == "RV") {
    char text[16];
    static_cast<void>(std::snprintf(text, sizeof text, "%.1fV", vehicle_.at(now).voltage_v));
    reply(now + kAtMs, {text});
  } else {
    reply(now + kAtMs, {"?"});
  }
}

void Elm327Device::glitch(std::vector<std::string>& lines, std::size_t searched) const {
  // In turn: the bus fails, the adapter's buffer overflows, a frame arrives damaged.
  switch ((glitch_count_ / kGlitchEvery - 1) % 3) {
    case 0:
      lines.resize(searched);
      lines.emplace_back("CAN ERROR");
      break;
    case 1:
      lines.resize(searched);
      lines.emplace_back("BUFFER FULL");
      break;
    default:
      if (lines.size() > searched) lines[searched] += " <DATA ERROR";
      break;
  }
}

// An 11-bit header addresses one ECU (7DF all of them); a longer one is taken and, as this car
// has no such bus to address on, asks every ECU.
void Elm327Device::set_header(std::string_view digits) {
  int value = 0;
  for (const char c : digits) {
    if (hex_digit_value(c) < 0) return;
    value = value * 16 + hex_digit_value(c);
  }
  settings_.header = digits.size() == 3 && value >= 0x7E0 && value <= 0x7E7 ? value : 0;
}

std::string Elm327Device::protocol_number() const {
  if (settings_.protocol != 0) return std::to_string(settings_.protocol);
  return connected_ ? "A" + std::to_string(options_.elm_protocol) : "0";
}

// Looks for the car's bus when not yet connected: the lines it prints on the way, or nothing
// when the search failed (its lines are then the whole answer, in `failure`).
std::optional<std::vector<std::string>> Elm327Device::connect(std::int64_t& due) {
  std::vector<std::string> lines;
  if (connected_) return lines;
  due += options_.elm_search_ms;
  const bool automatic = settings_.protocol == 0;
  if (automatic) lines.emplace_back("SEARCHING...");
  const bool wrong_bus = !automatic && settings_.protocol != options_.elm_protocol;
  if (options_.elm_no_vehicle || wrong_bus) {
    lines.emplace_back("UNABLE TO CONNECT");
    pending_ = Pending{due, lines};
    return std::nullopt;
  }
  if (failed_searches_ < options_.elm_bus_init_errors) {
    ++failed_searches_;
    lines.emplace_back("BUS INIT: ...ERROR");
    pending_ = Pending{due, lines};
    return std::nullopt;
  }
  connected_ = true;
  // A K-line wakes with its init: five-baud slow (the dots), or fast.
  if (options_.elm_protocol >= 3 && options_.elm_protocol <= 5)
    lines.emplace_back(options_.elm_protocol == 5 ? "BUS INIT: OK" : "BUS INIT: ...OK");
  return lines;
}

void Elm327Device::request(std::string_view hex, std::int64_t now) {
  // A last odd digit is the count of answers to wait for ("010C1"): the chip stops there.
  std::size_t wanted = 0;
  if (hex.size() % 2 == 1 && hex.size() > 2) {
    wanted = static_cast<std::size_t>(std::max(hex_digit_value(hex.back()), 0));
    if (wanted > 0) hex.remove_suffix(1);
  }
  std::vector<std::uint8_t> bytes;
  const bool even = hex.size() % 2 == 0;
  for (std::size_t i = 0; even && i < hex.size(); i += 2) {
    const int high = hex_digit_value(hex[i]);
    const int low = hex_digit_value(hex[i + 1]);
    if (high < 0 || low < 0) break;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  if (!even || bytes.size() * 2 != hex.size() || bytes.size() > kMaxRequestBytes) {
    reply(now + kAtMs, {"?"});
    return;
  }
  // Slow buses vary from reply to reply, in a fixed sequence: a run plays the same each time.
  const std::int64_t spread = options_.elm_reply_spread_ms;
  const std::int64_t offset =
      spread > 0 ? (static_cast<std::int64_t>(requests_++) * 37) % (2 * spread + 1) - spread : 0;
  std::int64_t due = now + options_.elm_reply_ms + offset;
  auto lines = connect(due);
  if (!lines) return;
  VehicleState state = vehicle_.at(now);
  if (options_.faults.engine_off) state = with_engine_off(state);
  std::vector<EcuAnswer> answers =
      answer_request(ServiceRequest{bytes, state, options_.elm_multi, options_.elm_refusing_ecu,
                                    faults_, settings_.header, options_.elm_third_ecu});
  // A request to one ECU is answered by that ECU alone.
  if (settings_.header != 0) {
    std::erase_if(answers, [&](const EcuAnswer& a) { return a.ecu != settings_.header + 8; });
  }
  if (wanted > 0 && answers.size() > wanted) answers.resize(wanted);
  if (answers.empty()) lines->emplace_back("NO DATA");
  const FrameFormat format{options_.elm_protocol, settings_.headers, settings_.spaces};
  const std::size_t searched = lines->size();
  for (const EcuAnswer& answer : answers) {
    for (std::string& line : answer_lines(answer, format)) lines->push_back(std::move(line));
  }
  if (options_.elm_glitches && ++glitch_count_ % kGlitchEvery == 0) glitch(*lines, searched);
  reply(due, std::move(*lines));
}

}  // namespace zelk::sim
