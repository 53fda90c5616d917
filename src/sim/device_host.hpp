#pragma once

#include <optional>
#include <string>

namespace zelk::sim {

// What serves a LineDevice to the program: a pseudo-terminal or a TCP port. Its thread runs from
// the host's creation until its destruction.
class DeviceHost {
 public:
  virtual ~DeviceHost() = default;
  // What the program opens: the port's path, or "tcp://127.0.0.1:PORT"; the last one's while
  // unplugged.
  virtual std::string slave_path() const = 0;
  // The same while plugged in; nothing while unplugged.
  virtual std::optional<std::string> plugged_path() const = 0;
  virtual bool unplugged() const = 0;
  // Unplugs now, as the unplug timer would.
  virtual void unplug() = 0;
};

}  // namespace zelk::sim
