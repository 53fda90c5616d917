/*
 * Keeps the one connection behind a mutex and moves it out by exchange, so whoever takes it is the
 * one that joins its reader. The joins in close and store run after the lock is released, so a
 * reader slow to end does not hold up send.
 */
#include "main/serial_state.hpp"

#include <utility>

namespace zelk {

void stop_and_join(Connection& connection) {
  // The flag comes first: join would otherwise wait for a reader that was not told to end.
  connection.stop->store(true);
  if (connection.reader.joinable()) connection.reader.join();
}

std::optional<Connection> SerialState::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(connection_, std::nullopt);
}

void SerialState::close() {
  std::optional<Connection> current = take();
  if (current) stop_and_join(*current);
}

void SerialState::store(Connection connection) {
  std::optional<Connection> displaced;
  {
    std::lock_guard lock(mutex_);
    displaced = std::exchange(connection_, std::move(connection));
  }
  if (displaced) stop_and_join(*displaced);
}

Status SerialState::send(std::string command) {
  std::lock_guard lock(mutex_);
  if (!connection_) return Status::failure("Not connected");
  return connection_->commands.send(std::move(command));
}

}  // namespace zelk
