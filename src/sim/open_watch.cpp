/*
 * Keeps a single inotify watch on one path and throws its events away, since a caller only needs
 * to know that the descriptor became readable.
 */
#include "sim/open_watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

namespace zelk::sim {

OpenWatch::OpenWatch() : notify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

void OpenWatch::watch(const std::string& path) {
  if (!notify_.valid()) return;
  if (watch_ >= 0) inotify_rm_watch(notify_.get(), watch_);
  watch_ = inotify_add_watch(notify_.get(), path.c_str(), IN_OPEN);
  drain();
}

void OpenWatch::drain() const {
  if (!notify_.valid()) return;
  alignas(inotify_event) char events[4096];
  // Ends at EAGAIN, because the descriptor is non-blocking.
  while (::read(notify_.get(), events, sizeof events) > 0) {
  }
}

}  // namespace zelk::sim
