#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"

namespace zelk::serial {

// What sending fails with once the reader that owned the receiving end has finished.
inline constexpr const char* kClosedChannelText = "sending on a closed channel";

namespace detail {
struct CommandChannel {
  std::mutex mutex;
  // Unbounded on purpose: senders never wait. Commands are at most 31 bytes, come from the
  // user at human pace, and the reader empties the queue before every read.
  std::deque<std::string> texts;
  bool receiver_open = true;
};
}  // namespace detail

// The sending end of a connection's command queue.
class CommandSender {
 public:
  explicit CommandSender(std::shared_ptr<detail::CommandChannel> channel)
      : channel_(std::move(channel)) {}
  // Queues `text`, or fails with kClosedChannelText when the receiving end is gone.
  Status send(std::string text) const;

 private:
  std::shared_ptr<detail::CommandChannel> channel_;
};

// The receiving end, owned by the reader. Closing it (or destroying it) makes sending fail.
class CommandReceiver {
 public:
  explicit CommandReceiver(std::shared_ptr<detail::CommandChannel> channel)
      : channel_(std::move(channel)) {}
  CommandReceiver(CommandReceiver&&) noexcept = default;
  CommandReceiver& operator=(CommandReceiver&& other) noexcept;
  CommandReceiver(const CommandReceiver&) = delete;
  CommandReceiver& operator=(const CommandReceiver&) = delete;
  ~CommandReceiver() { close(); }

  // The oldest queued text, without waiting.
  std::optional<std::string> try_receive();
  void close();

 private:
  std::shared_ptr<detail::CommandChannel> channel_;
};

std::pair<CommandSender, CommandReceiver> make_command_queue();

}  // namespace zelk::serial
