#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "serial/link.hpp"

namespace zelk {

// One open serial link; the port itself belongs to its reader thread.
using Connection = serial::Link;

// The one serial link, or none. The lock is held only to take, store or use the Connection,
// never while waiting for a reader thread.
class SerialState {
 public:
  SerialState() = default;
  SerialState(const SerialState&) = delete;
  SerialState& operator=(const SerialState&) = delete;
  ~SerialState() { close(); }

  // Ends the current connection, if any: asks its reader to stop (it writes "PAUSE" when the
  // port is still alive) and waits for the thread. A dead link is only collected.
  void close();

  // Registers `connection`. Should another connect have registered one meanwhile, that one is
  // closed, so no reader is ever left running unowned.
  void store(Connection connection);

  // Queues `command` on the open link: "Not connected" without one, "sending on a closed
  // channel" when its reader has ended.
  Status send(std::string command);

 private:
  std::optional<Connection> take();

  std::mutex mutex_;
  std::optional<Connection> connection_;
};

}  // namespace zelk
