#include "sim/elm327_frames.hpp"

#include <cstdio>

#include "base/hex.hpp"

namespace zelk::sim {
namespace {

constexpr std::size_t kSingleFrameBytes = 7;
constexpr std::size_t kFirstFrameBytes = 6;
constexpr std::size_t kConsecutiveBytes = 7;
constexpr std::size_t kCanFrameBytes = 8;

class LineWriter {
 public:
  explicit LineWriter(bool spaces) : spaces_(spaces) {}
  void text(const std::string& t) {
    separate();
    line_ += t;
  }
  void byte(std::uint8_t b) {
    separate();
    append_hex_byte(line_, b, HexCase::Upper);
  }
  std::string take() { return std::move(line_); }

 private:
  void separate() {
    if (spaces_ && !line_.empty()) line_.push_back(' ');
  }
  bool spaces_;
  std::string line_;
};

// 11-bit CAN prints the response identifier; 29-bit the physical response address 18DAF1xx,
// where the engine is 10 and the transmission 18.
std::string can_header(int ecu, int protocol) {
  char text[16];
  if (protocol == 6 || protocol == 8) {
    static_cast<void>(std::snprintf(text, sizeof text, "%03X", static_cast<unsigned>(ecu)));
  } else {
    static_cast<void>(std::snprintf(text, sizeof text, "18DAF1%02X",
                                    static_cast<unsigned>(0x10 + (ecu - 0x7E8) * 8)));
  }
  return text;
}

std::string can_frame(const EcuAnswer& answer, const FrameFormat& format,
                      const std::vector<std::uint8_t>& frame) {
  LineWriter line(format.spaces);
  if (format.headers) {
    line.text(can_header(answer.ecu, format.protocol));
    // With CAN auto-formatting on the adapter shows a single frame's bytes as far as its
    // protocol byte declares them; the frames of a longer answer keep the car's padding.
    const bool single = (frame[0] >> 4) == 0;
    const std::size_t shown = single ? frame.size() : kCanFrameBytes;
    for (std::size_t i = 0; i < shown; ++i) line.byte(i < frame.size() ? frame[i] : 0x00);
  } else {
    // Without headers the adapter hides the protocol byte of a single frame.
    for (std::size_t i = 1; i < frame.size(); ++i) line.byte(frame[i]);
  }
  return line.take();
}

std::vector<std::string> can_lines(const EcuAnswer& answer, const FrameFormat& format) {
  const auto& bytes = answer.bytes;
  if (bytes.size() <= kSingleFrameBytes) {
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(bytes.size())};
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    return {can_frame(answer, format, frame)};
  }
  std::vector<std::string> lines;
  if (!format.headers) {
    char length[sizeof(std::size_t) * 2 + 1];  // room for any size in hex
    static_cast<void>(std::snprintf(length, sizeof length, "%03zX", bytes.size()));
    lines.emplace_back(length);
  }
  std::size_t offset = 0;
  for (int index = 0; offset < bytes.size(); ++index) {
    const bool first = index == 0;
    const std::size_t take =
        std::min(first ? kFirstFrameBytes : kConsecutiveBytes, bytes.size() - offset);
    std::vector<std::uint8_t> frame;
    if (first) {
      frame = {static_cast<std::uint8_t>(0x10 | (bytes.size() >> 8)),
               static_cast<std::uint8_t>(bytes.size() & 0xFF)};
    } else {
      frame = {static_cast<std::uint8_t>(0x20 | (index & 0x0F))};
    }
    frame.insert(frame.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + take));
    offset += take;
    if (format.headers) {
      lines.push_back(can_frame(answer, format, frame));
      continue;
    }
    // Without headers each frame is numbered instead: "0: 49 02 01 ...".
    LineWriter line(format.spaces);
    line.text(std::string(1, "0123456789ABCDEF"[index & 0x0F]) + ":");
    for (std::size_t i = first ? 2 : 1; i < frame.size(); ++i) line.byte(frame[i]);
    lines.push_back(line.take());
  }
  return lines;
}

constexpr std::size_t kCodesPerMessage = 3;
constexpr std::size_t kInfoBytesPerMessage = 4;
constexpr std::uint8_t kStoredCodes = 0x43;
constexpr std::uint8_t kPendingCodes = 0x47;
constexpr std::uint8_t kPermanentCodes = 0x4A;
constexpr std::uint8_t kVehicleInfo = 0x49;

// The trouble codes of a K-line or J1850 answer: no count, three codes a message, the last one
// padded with 0000; an ECU without codes still answers with one message of padding.
std::vector<std::vector<std::uint8_t>> code_messages(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::vector<std::uint8_t>> messages;
  const std::size_t pairs = (bytes.size() - 2) / 2;
  for (std::size_t first = 0; first == 0 || first < pairs; first += kCodesPerMessage) {
    std::vector<std::uint8_t> message{bytes[0]};
    for (std::size_t i = first * 2; i < (first + kCodesPerMessage) * 2; ++i)
      message.push_back(2 + i < bytes.size() ? bytes[2 + i] : 0x00);
    messages.push_back(std::move(message));
  }
  return messages;
}

// Vehicle information in numbered messages of four bytes each ("49 02 01 00 00 00 57", "49 02 02
// ..."), the first padded in front; a supported page is message 1 of 1.
std::vector<std::vector<std::uint8_t>> info_messages(const std::vector<std::uint8_t>& bytes) {
  const std::uint8_t pid = bytes[1];
  if (pid % 0x20 == 0) {
    std::vector<std::uint8_t> message{kVehicleInfo, pid, 0x01};
    message.insert(message.end(), bytes.begin() + 2, bytes.end());
    return {message};
  }
  std::vector<std::uint8_t> data(bytes.begin() + 3, bytes.end());  // after the item count
  data.insert(data.begin(),
              (kInfoBytesPerMessage - data.size() % kInfoBytesPerMessage) % kInfoBytesPerMessage,
              0x00);
  std::vector<std::vector<std::uint8_t>> messages;
  for (std::size_t at = 0; at < data.size(); at += kInfoBytesPerMessage) {
    std::vector<std::uint8_t> message{kVehicleInfo, pid,
                                      static_cast<std::uint8_t>(at / kInfoBytesPerMessage + 1)};
    message.insert(message.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + kInfoBytesPerMessage));
    messages.push_back(std::move(message));
  }
  return messages;
}

// What a K-line or J1850 ECU sends for a response: seven bytes at most a message, no ISO-TP.
std::vector<std::vector<std::uint8_t>> bus_messages(const std::vector<std::uint8_t>& bytes) {
  const std::uint8_t service = bytes.empty() ? 0 : bytes[0];
  if (bytes.size() >= 2 &&
      (service == kStoredCodes || service == kPendingCodes || service == kPermanentCodes)) {
    return code_messages(bytes);
  }
  if (service == kVehicleInfo && bytes.size() >= 3) return info_messages(bytes);
  return {bytes};
}

// J1850's CRC-8 (polynomial 1D, all ones in and out).
std::uint8_t j1850_crc(const std::vector<std::uint8_t>& message) {
  std::uint8_t crc = 0xFF;
  for (const std::uint8_t byte : message) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint8_t>((crc & 0x80) != 0 ? (crc << 1) ^ 0x1D : crc << 1);
  }
  return static_cast<std::uint8_t>(~crc);
}

// The header each bus puts before a response to the tester, then the message and its check:
// J1850 PWM 41 6B, VPW and ISO 9141-2 48 6B, ISO 14230 its format byte (80 and the length) and
// F1; then the ECU's source address (the engine 10, the gearbox 18).
std::string message_line(int ecu, const std::vector<std::uint8_t>& body,
                         const FrameFormat& format) {
  const auto source = static_cast<std::uint8_t>(0x10 + (ecu - 0x7E8) * 8);
  std::vector<std::uint8_t> message;
  switch (format.protocol) {
    case 1:
      message = {0x41, 0x6B, source};
      break;
    case 4:
    case 5:
      message = {static_cast<std::uint8_t>(0x80 | body.size()), 0xF1, source};
      break;
    default:
      message = {0x48, 0x6B, source};
  }
  message.insert(message.end(), body.begin(), body.end());
  std::uint8_t check = 0;
  if (format.protocol <= 2) {
    check = j1850_crc(message);
  } else {
    for (const std::uint8_t b : message) check = static_cast<std::uint8_t>(check + b);
  }
  message.push_back(check);
  LineWriter line(format.spaces);
  for (std::size_t i = format.headers ? 0 : 3; i < message.size() - (format.headers ? 0 : 1); ++i)
    line.byte(message[i]);
  return line.take();
}

}  // namespace

std::vector<std::string> answer_lines(const EcuAnswer& answer, const FrameFormat& format) {
  if (is_can(format.protocol)) return can_lines(answer, format);
  std::vector<std::string> lines;
  for (const auto& body : bus_messages(answer.bytes))
    lines.push_back(message_line(answer.ecu, body, format));
  return lines;
}

}  // namespace zelk::sim
