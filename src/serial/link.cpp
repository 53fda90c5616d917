/*
 * Runs one adapter connection on a thread of its own. Link::open opens the port on the caller's
 * thread, so a failure is returned directly, then hands port, queue end and callbacks to the
 * reader thread. After that the two sides share just the stop flag and the command queue.
 */
#include "serial/link.hpp"

#include <utility>

#include "base/thread_name.hpp"
#include "serial/link_address.hpp"
#include "serial/open.hpp"
#include "serial/socket_open.hpp"

namespace zelk::serial {

Result<Link> Link::open(const std::string& path, LinkEvents events) {
  return open(
      path, std::move(events),
      [](OpenPort port, const std::atomic<bool>& stop, CommandReceiver commands,
         const ReaderAction& action) { run(std::move(port), stop, std::move(commands), action); });
}

Result<OpenPort> open_port(const std::string& address) {
  const std::optional<LinkAddress> parsed = parse_link_address(address);
  if (!parsed) return Result<OpenPort>::failure("Not an adapter address: " + address);
  return parsed->is_socket() ? open_socket(*parsed) : serial::open(parsed->path);
}

Result<Link> Link::open(const std::string& path, LinkEvents events, PortDriver driver) {
  Result<OpenPort> port = open_port(path);
  if (!port.ok()) return Result<Link>::failure(port.error(), port.error_kind());
  auto [commands, receiver] = make_command_queue();
  // On the heap and shared, so the flag stays at one address for the reader while the Link itself
  // is moved about.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::thread reader([port = std::move(port.value()), stop, receiver = std::move(receiver),
                      events = std::move(events), driver = std::move(driver)]() mutable {
    name_this_thread("zelk-link");
    try {
      // Port and receiver are moved into the driver's parameters, which are destroyed when it
      // returns or throws. By the time `ended` runs, the port is therefore free to be opened
      // again.
      driver(std::move(port), *stop, std::move(receiver), events.received);
    } catch (...) {
      // The loop has released the port and the queue on the way out; the link just ends.
    }
    try {
      events.ended();
    } catch (...) {
      // The end is reported once at most; nothing may leave the thread.
    }
  });
  return Link(std::move(commands), std::move(stop), std::move(reader));
}

Link& Link::operator=(Link&& other) noexcept {
  if (this != &other) {
    // The old reader has to be joined first: assigning over a joinable std::thread terminates the
    // program.
    close();
    commands_ = std::move(other.commands_);
    stop_ = std::move(other.stop_);
    reader_ = std::move(other.reader_);
  }
  return *this;
}

Status Link::send(std::string command) const { return commands_.send(std::move(command)); }

void Link::close() {
  // Also covers a moved-from link, whose `stop_` is null. Not to be called from the event
  // callbacks, since they run on the reader thread and a thread cannot join itself.
  if (!reader_.joinable()) return;
  stop_->store(true);
  reader_.join();
}

}  // namespace zelk::serial
