/*
 * Turns a link's callbacks into one ordered list of strings that a test can wait on. The callbacks
 * append through note, which wakes the waiting methods; a mutex guards the list, so the link may
 * report from another thread.
 */
#pragma once

// What a link reported, in order, for the link's own tests: "line:<text>", "error:<text>",
// "ended", waited for as they come.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "serial/link.hpp"
#include "support/pty_device.hpp"

namespace zelk::testing {

class LinkReports {
 public:
  // The callbacks hold a pointer to this object, so it must outlive the link's use of them.
  serial::LinkEvents events() {
    return serial::LinkEvents{
        [this](serial::ReaderEventKind kind, const std::string& text) {
          note((kind == serial::ReaderEventKind::Line ? "line:" : "error:") + text);
        },
        [this] { note("ended"); }};
  }
  // Searches the whole list, so a report that came before the call counts too. False means the
  // patience ran out.
  bool wait_for(const std::string& report) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] {
      return std::find(reports_.begin(), reports_.end(), report) != reports_.end();
    });
  }
  std::vector<std::string> until_ended() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience,
                      [&] { return !reports_.empty() && reports_.back() == "ended"; });
    return reports_;
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  void note(std::string report) {
    {
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(report));
    }
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> reports_;
};

}  // namespace zelk::testing
