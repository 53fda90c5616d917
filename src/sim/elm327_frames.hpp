#pragma once

#include <string>
#include <vector>

#include "sim/elm327_services.hpp"

namespace zelk::sim {

// How an ELM327 prints what it heard on the bus: the bus (ATDPN's number), headers (ATH) and
// spaces (ATS).
struct FrameFormat {
  int protocol = 6;
  bool headers = false;
  bool spaces = true;
};

inline bool is_can(int protocol) { return protocol >= 6 && protocol <= 9; }

// The printed lines of one ECU's answer, without line ends: one CAN frame a line (ISO-TP first
// and consecutive frames for more than seven bytes), or on K-line and J1850 one message a line
// in those buses' own forms (trouble codes without a count, vehicle information numbered).
std::vector<std::string> answer_lines(const EcuAnswer& answer, const FrameFormat& format);

}  // namespace zelk::sim
