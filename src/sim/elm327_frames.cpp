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
    for (std::size_t i = 0; i < kCanFrameBytes; ++i) line.byte(i < frame.size() ? frame[i] : 0x00);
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

// K-line and J1850: priority, target, source, the bytes and a checksum.
std::string message_line(const EcuAnswer& answer, const FrameFormat& format) {
  LineWriter line(format.spaces);
  std::vector<std::uint8_t> message{0x48, 0x6B,
                                    static_cast<std::uint8_t>(0x10 + answer.ecu - 0x7E8)};
  message.insert(message.end(), answer.bytes.begin(), answer.bytes.end());
  std::uint8_t sum = 0;
  for (const std::uint8_t b : message) sum = static_cast<std::uint8_t>(sum + b);
  message.push_back(sum);
  for (std::size_t i = format.headers ? 0 : 3; i < message.size() - (format.headers ? 0 : 1); ++i)
    line.byte(message[i]);
  return line.take();
}

}  // namespace

std::vector<std::string> answer_lines(const EcuAnswer& answer, const FrameFormat& format) {
  if (is_can(format.protocol)) return can_lines(answer, format);
  return {message_line(answer, format)};
}

}  // namespace zelk::sim
