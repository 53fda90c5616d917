#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "elm327/protocols.hpp"

namespace zelk::elm327 {

// One ECU's whole response (ISO-TP frames put together): its identifier, 0x7E8-0x7EF, and the
// bytes from the response service on.
struct EcuMessage {
  int ecu;
  std::vector<std::uint8_t> bytes;
};

// What one answer of the adapter, everything before its ">" prompt, says.
struct Reply {
  enum class Kind {
    Data,        // at least one ECU answered
    NoData,      // nobody answered in time ("NO DATA", or an empty answer)
    BusError,    // the bus or the adapter failed this request: `text` names how
    NoVehicle,   // the search for the vehicle's bus failed: `text` is the adapter's words
    Stopped,     // the request was interrupted
    Refused,     // "?": the adapter did not take the command
    Reset,       // a banner: the adapter restarted and lost its set-up
    Unreadable,  // nothing in it could be read: noise, binary, frames that do not add up
  };
  Kind kind = Kind::NoData;
  std::vector<EcuMessage> messages;
  std::string text;
  int bad_lines = 0;  // frames that could not be read (noise, "<DATA ERROR")
};

// Names the ECUs of 29-bit CAN as the 11-bit identifiers the page knows: each new source
// address gets the next of 7E8..7EF, engine (10) first. The link keeps one for its life.
class EcuNames {
 public:
  // The identifier for a 29-bit source address, or -1 when all eight are taken.
  int name(std::uint8_t source);

 private:
  std::map<std::uint8_t, int> names_;
};

// Reads an answer printed with headers on (spaces on or off) for the given bus.
Reply parse_reply(std::string_view text, const BusProtocol& protocol, EcuNames& names);

}  // namespace zelk::elm327
