#pragma once

#include <vector>

#include "elm327/reply.hpp"

namespace zelk::elm327 {

// Puts the K-line and J1850 messages of one answer together into whole responses, in the form a
// CAN ECU sends them, so that every service reads one form: each ECU's trouble-code messages
// (three codes a message, no count) become one response with its count, and its numbered
// vehicle-information messages one response with its item count. Other messages stay as they
// are. A group that does not add up (a code cut in half, a message number missing) is dropped
// and counted in `bad_lines`.
std::vector<EcuMessage> whole_responses(const std::vector<EcuMessage>& messages, int& bad_lines);

}  // namespace zelk::elm327
