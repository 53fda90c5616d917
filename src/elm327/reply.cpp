#include "elm327/reply.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "base/ecu_id.hpp"
#include "base/hex.hpp"
#include "elm327/bus_messages.hpp"

namespace zelk::elm327 {
namespace {

constexpr int kFirstEcu = static_cast<int>(kFirstEcuId);
constexpr int kLastEcu = static_cast<int>(kLastEcuId);

// The adapter's words for a request that failed on the bus or in the adapter itself.
constexpr std::array<std::string_view, 7> kBusErrors = {
    "CAN ERROR", "BUS BUSY", "BUS ERROR", "BUFFER FULL", "FB ERROR", "DATA ERROR", "RX ERROR",
};

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The hex digits of a data line without its spaces; nothing when it holds anything else.
std::optional<std::string> hex_digits(std::string_view line) {
  std::string digits;
  for (const char c : line) {
    if (c == ' ') continue;
    if (hex_digit_value(c) < 0) return std::nullopt;
    digits.push_back(c);
  }
  return digits;
}

std::optional<std::vector<std::uint8_t>> bytes_of(std::string_view digits) {
  if (digits.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(hex_digit_value(digits[i]) * 16 +
                                              hex_digit_value(digits[i + 1])));
  }
  return bytes;
}

// An ECU identifier for a frame that reads well but comes from no OBD ECU (another node on the
// bus, or a ninth 29-bit ECU): it is left out, not counted as unreadable.
constexpr int kOtherNode = -1;

struct Frame {
  int ecu;
  std::vector<std::uint8_t> bytes;  // the protocol byte(s) and data
};

std::optional<Frame> can_frame(std::string_view line, const BusProtocol& protocol,
                               EcuNames& names) {
  const auto digits = hex_digits(line);
  const std::size_t id_digits = protocol.extended_ids ? 8 : 3;
  if (!digits || digits->size() <= id_digits) return std::nullopt;
  const auto bytes = bytes_of(std::string_view(*digits).substr(id_digits));
  if (!bytes || bytes->empty()) return std::nullopt;
  int ecu = 0;
  for (std::size_t i = 0; i < id_digits; ++i) ecu = ecu * 16 + hex_digit_value((*digits)[i]);
  if (protocol.extended_ids) {
    // 18DAF1xx: a physical response to the tester (F1) from ECU xx.
    if ((ecu & 0xFFFFFF00) != 0x18DAF100) return std::nullopt;
    ecu = names.name(static_cast<std::uint8_t>(ecu & 0xFF));
  }
  if (ecu < kFirstEcu || ecu > kLastEcu) ecu = kOtherNode;
  return Frame{ecu, *bytes};
}

// Puts each ECU's ISO-TP frames together; a response whose frames do not add up is dropped.
class Assembler {
 public:
  void add(const Frame& frame, int& bad_lines) {
    const std::uint8_t pci = frame.bytes[0];
    Partial& partial = partials_[frame.ecu];
    switch (pci >> 4) {
      case 0: {  // single frame
        const std::size_t length = pci & 0x0F;
        if (length == 0 || length + 1 > frame.bytes.size()) {
          ++bad_lines;
          return;
        }
        done_.push_back(EcuMessage{
            frame.ecu,
            {frame.bytes.begin() + 1, frame.bytes.begin() + 1 + static_cast<long>(length)}});
        return;
      }
      case 1:  // first frame
        if (frame.bytes.size() < 2) {
          ++bad_lines;
          return;
        }
        partial.length = ((pci & 0x0FU) << 8) | frame.bytes[1];
        partial.bytes.assign(frame.bytes.begin() + 2, frame.bytes.end());
        partial.next = 1;
        break;
      case 2:  // consecutive frame
        if (partial.length == 0 || (pci & 0x0F) != (partial.next & 0x0F)) {
          ++bad_lines;
          partial = Partial{};
          return;
        }
        partial.bytes.insert(partial.bytes.end(), frame.bytes.begin() + 1, frame.bytes.end());
        ++partial.next;
        break;
      default:
        ++bad_lines;
        return;
    }
    if (partial.length > 0 && partial.bytes.size() >= partial.length) {
      partial.bytes.resize(partial.length);
      done_.push_back(EcuMessage{frame.ecu, std::move(partial.bytes)});
      partial = Partial{};
    }
  }

  std::vector<EcuMessage> take(int& bad_lines) {
    for (const auto& [ecu, partial] : partials_) {
      if (partial.length > 0) ++bad_lines;  // frames missing at the end
    }
    return std::move(done_);
  }

 private:
  struct Partial {
    std::size_t length = 0;
    std::vector<std::uint8_t> bytes;
    int next = 0;
  };
  std::map<int, Partial> partials_;
  std::vector<EcuMessage> done_;
};

// K-line and J1850 with headers: priority, target, source, the message, a checksum. Sources
// 10, 11 ... are named 7E8, 7E9 ...
std::optional<Frame> message_frame(std::string_view line, EcuNames& names) {
  const auto digits = hex_digits(line);
  if (!digits) return std::nullopt;
  const auto bytes = bytes_of(*digits);
  if (!bytes || bytes->size() < 5) return std::nullopt;
  const int ecu = names.name((*bytes)[2]);
  return Frame{ecu < 0 ? kOtherNode : ecu, {bytes->begin() + 3, bytes->end() - 1}};
}

}  // namespace

int EcuNames::name(std::uint8_t source) {
  if (const auto it = names_.find(source); it != names_.end()) return it->second;
  // The engine and the gearbox keep the identifiers they have on 11-bit CAN.
  int wanted = source == 0x10 ? kFirstEcu : source == 0x18 ? kFirstEcu + 1 : -1;
  for (int id = kFirstEcu; wanted < 0 && id <= kLastEcu; ++id) {
    const bool reserved =
        (id == kFirstEcu && source != 0x10) || (id == kFirstEcu + 1 && source != 0x18);
    const bool taken = std::any_of(names_.begin(), names_.end(),
                                   [id](const auto& entry) { return entry.second == id; });
    if (!reserved && !taken) wanted = id;
  }
  if (wanted >= 0) names_[source] = wanted;
  return wanted;
}

Reply parse_reply(std::string_view text, const BusProtocol& protocol, EcuNames& names) {
  Reply reply;
  Assembler assembler;
  std::optional<Reply::Kind> failure;
  bool said_no_data = false;
  for (const std::string_view line : lines_of(text)) {
    // "BUS INIT: ...OK": a K-line bus woke the car before its answer.
    const bool woke = line.substr(0, 8) == "BUS INIT" && !contains(line, "ERROR");
    if (line == "SEARCHING..." || line == ">" || woke) continue;
    if (contains(line, "ELM327") || contains(line, "STN1") || contains(line, "STN2")) {
      failure = Reply::Kind::Reset;
      reply.text = std::string(line);
    } else if (line == "NO DATA") {
      said_no_data = true;
    } else if (line == "STOPPED") {
      failure = Reply::Kind::Stopped;
      reply.text = std::string(line);
    } else if (line == "?") {
      failure = Reply::Kind::Refused;
    } else if (line.substr(0, 8) == "BUS INIT" && !contains(line, "ERROR")) {
      continue;  // a K-line woke: "BUS INIT: ...OK"
    } else if (contains(line, "UNABLE TO CONNECT") || line.substr(0, 8) == "BUS INIT") {
      failure = Reply::Kind::NoVehicle;
      reply.text = std::string(line);
    } else if (const auto bus_error =
                   std::find_if(kBusErrors.begin(), kBusErrors.end(),
                                [line](std::string_view e) { return contains(line, e); });
               bus_error != kBusErrors.end()) {
      // "<DATA ERROR" marks a frame with a bad checksum: the frame is lost, not the request.
      ++reply.bad_lines;
      if (!failure) failure = Reply::Kind::BusError;
      reply.text = std::string(*bus_error);
    } else {
      const auto frame =
          protocol.can ? can_frame(line, protocol, names) : message_frame(line, names);
      if (!frame) {
        ++reply.bad_lines;
        continue;
      }
      if (frame->ecu == kOtherNode) continue;
      if (protocol.can) {
        assembler.add(*frame, reply.bad_lines);
      } else {
        reply.messages.push_back(EcuMessage{frame->ecu, frame->bytes});
      }
    }
  }
  std::vector<EcuMessage> assembled = assembler.take(reply.bad_lines);
  if (!protocol.can) reply.messages = whole_responses(reply.messages, reply.bad_lines);
  reply.messages.insert(reply.messages.end(), assembled.begin(), assembled.end());
  if (failure == Reply::Kind::Reset || failure == Reply::Kind::NoVehicle ||
      failure == Reply::Kind::Stopped || failure == Reply::Kind::Refused) {
    reply.kind = *failure;
    reply.messages.clear();
  } else if (!reply.messages.empty()) {
    reply.kind = Reply::Kind::Data;
  } else if (!failure && !said_no_data && reply.bad_lines > 0) {
    // Noise is no answer: never read as "nobody answered", which would stand for the ECUs.
    reply.kind = Reply::Kind::Unreadable;
  } else {
    reply.kind = failure.value_or(Reply::Kind::NoData);
  }
  return reply;
}

}  // namespace zelk::elm327
