/*
 * Holds the current serial link and hands it over under a mutex; closing happens after the lock is
 * released.
 */
#include "main/connection/serial_state.hpp"

#include <utility>

namespace zelk {

std::optional<Connection> SerialState::take() {
  std::lock_guard lock(mutex_);
  // Moving from an optional leaves it engaged; exchange also empties it, so a later send sees no
  // connection.
  return std::exchange(connection_, std::nullopt);
}

void SerialState::close() {
  std::optional<Connection> current = take();
  if (current) current->close();
}

void SerialState::store(Connection connection) {
  std::optional<Connection> displaced;
  {
    std::lock_guard lock(mutex_);
    displaced = std::exchange(connection_, std::move(connection));
  }
  if (displaced) displaced->close();
}

Status SerialState::send(std::string command) {
  std::lock_guard lock(mutex_);
  if (!connection_) return Status::failure("Not connected");
  return connection_->send(std::move(command));
}

}  // namespace zelk
