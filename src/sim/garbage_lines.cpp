/*
 * Produces broken device output in rotation, the index modulo six choosing the kind, so a growing
 * counter cycles through them.
 */
#include "sim/garbage_lines.hpp"

namespace zelk::sim {

std::string garbage_line(std::size_t index, std::int64_t ts_ms) {
  switch (index % kGarbageKinds) {
    case 0:
      return "CAN0 RW 500k ok >> debug trace left on";
    case 1:
      return R"({"v":1,"type":"value","ts_ms":)" + std::to_string(ts_ms) + R"(,"ecu":20)";
    case 2:
      return R"({"v":2,"type":"error","message":"A protocol v2 message was accepted"})";
    case 3:
      return "[1,2,3]";
    case 4: {
      std::string line = R"({"v":1,"type":"error","message":"An over-long line was delivered",)"
                         R"("pad":")";
      line.append(5000, 'x');
      line += "\"}";
      return line;
    }
    default:
      // 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot complete, and 0xFF and 0xFE never
      // occur in UTF-8.
      return "\xC3\x28 invalid UTF-8 \xFF\xFE from the CAN gateway";
  }
}

}  // namespace zelk::sim
