#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/result.hpp"
#include "serial/command_queue.hpp"
#include "serial/reader.hpp"

namespace zelk::serial {

// What a link's reader reports, on the reader's own thread: every received line and at most one
// failure, in order, then the end, once, after the port has been released.
struct LinkEvents {
  ReaderAction received;
  std::function<void()> ended;
};

// What serves an open port on the link's thread until `stop`, the end of the stream or a failure:
// the interface's reader loop (`run`), or an adapter layer that speaks another kind of hardware
// and reports exactly the interface's lines. It releases the port and the queue on return.
using PortDriver = std::function<void(OpenPort port, const std::atomic<bool>& stop,
                                      CommandReceiver commands, const ReaderAction& action)>;

// Opens the port `address` names (see link_address.hpp): a serial port with `open`'s settings,
// or a connected socket to a Wi-Fi or Bluetooth adapter. The reader sees a descriptor either way.
Result<OpenPort> open_port(const std::string& address);

// One open serial link: the port, the reader thread that is its only user, and the queue of
// commands the reader writes to it. Open it, send commands, receive lines and its end through
// LinkEvents, close it.
class Link {
 public:
  // Opens `path` (any address `open_port` takes) and starts the driver (the interface's reader loop
  // unless told otherwise). The open's failure text and kind otherwise; no event is reported then.
  static Result<Link> open(const std::string& path, LinkEvents events);
  static Result<Link> open(const std::string& path, LinkEvents events, PortDriver driver);

  Link(Link&&) noexcept = default;
  Link& operator=(Link&& other) noexcept;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link() { close(); }

  // Queues `command` (without its line feed) for the reader, which writes it within one read
  // timeout. Fails with kClosedChannelText once the reader has ended.
  Status send(std::string command) const;

  // Asks the reader to stop and waits for it: a live port hears "PAUSE" before it is released;
  // a link whose reader has already ended is only collected. Closing twice does nothing.
  void close();

 private:
  Link(CommandSender commands, std::shared_ptr<std::atomic<bool>> stop, std::thread reader)
      : commands_(std::move(commands)), stop_(std::move(stop)), reader_(std::move(reader)) {}

  CommandSender commands_;
  std::shared_ptr<std::atomic<bool>> stop_;  // the reader holds the other reference
  std::thread reader_;
};

}  // namespace zelk::serial
