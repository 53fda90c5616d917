#pragma once

namespace zelk {

// The one serial link. The connection manager fills this in.
class SerialState {
 public:
  // Ends the current connection, if any, and waits for its reader.
  void close() {}
};

}  // namespace zelk
