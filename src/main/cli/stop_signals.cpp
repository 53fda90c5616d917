#include "main/cli/stop_signals.hpp"

#include <csignal>

namespace zelk {
namespace {

// Lock-free atomics are the only state a handler may touch.
std::atomic<bool>* g_stop = nullptr;
std::atomic<int> g_received{0};

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

extern "C" void on_stop_signal(int signal) {
  int none = 0;
  g_received.compare_exchange_strong(none, signal);
  if (g_stop != nullptr) g_stop->store(true);
}

void set_action(void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals(std::atomic<bool>& stop) {
  static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
  g_stop = &stop;
  g_received.store(0);
  // SA_RESETHAND: the handler runs once, so a second Ctrl+C ends a stuck process.
  set_action(on_stop_signal, SA_RESTART | SA_RESETHAND);
}

StopSignals::~StopSignals() {
  set_action(SIG_DFL, 0);
  g_stop = nullptr;
}

int StopSignals::received() const { return g_received.load(); }

void StopSignals::resend() const {
  const int signal = received();
  if (signal == 0) return;
  set_action(SIG_DFL, 0);
  // With the default action back this does not return; if it fails, the caller's status stands.
  static_cast<void>(std::raise(signal));
}

}  // namespace zelk
