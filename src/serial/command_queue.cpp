/*
 * Passes command texts from senders to one receiver, oldest first, through a channel both ends
 * share. Its mutex guards the texts and the open flag together.
 */
#include "serial/command_queue.hpp"

namespace zelk::serial {

Status CommandSender::send(std::string text) const {
  // Held across check and push, so no text can slip in after close() has emptied the queue.
  std::lock_guard lock(channel_->mutex);
  // The reader ended because the port failed or went away.
  if (!channel_->receiver_open) return Status::failure(kClosedChannelText, ErrorKind::System);
  channel_->texts.push_back(std::move(text));
  return ok_status();
}

CommandReceiver& CommandReceiver::operator=(CommandReceiver&& other) noexcept {
  if (this != &other) {
    // Closed before being replaced, so senders on the old channel start failing.
    close();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

std::optional<std::string> CommandReceiver::try_receive() {
  std::lock_guard lock(channel_->mutex);
  if (channel_->texts.empty()) return std::nullopt;
  std::string text = std::move(channel_->texts.front());
  channel_->texts.pop_front();
  return text;
}

void CommandReceiver::close() {
  // A moved-from receiver has no channel.
  if (!channel_) return;
  std::lock_guard lock(channel_->mutex);
  channel_->receiver_open = false;
  channel_->texts.clear();
}

std::pair<CommandSender, CommandReceiver> make_command_queue() {
  auto channel = std::make_shared<detail::CommandChannel>();
  return {CommandSender(channel), CommandReceiver(channel)};
}

}  // namespace zelk::serial
