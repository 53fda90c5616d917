#pragma once

#include <atomic>

namespace zelk {

// While alive, SIGINT and SIGTERM set `stop` instead of ending the process; the first one is
// remembered and a second one ends the process at once. `resend` then ends the process the way
// the remembered signal would have (default action), after the caller has finished its output.
class StopSignals {
 public:
  explicit StopSignals(std::atomic<bool>& stop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that arrived, or 0.
  int received() const;

  // Restores the default action and raises the received signal again; does nothing when none
  // arrived.
  void resend() const;
};

}  // namespace zelk
