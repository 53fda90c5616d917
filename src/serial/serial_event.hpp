#pragma once

#include <cstdint>
#include <string>

namespace zelk::serial {

// The payload of `serial-event`: one line, the one failure, or the end of a connection.
struct SerialEvent {
  std::uint32_t connection;  // the generation the user interface gave the connection
  std::string kind;          // "line", "error" or "closed"
  std::string line;          // the line, the error text, or "" for "closed"
};

// {"connection":N,"kind":"...","line":"..."} in that field order.
std::string to_json(const SerialEvent& event);

}  // namespace zelk::serial
