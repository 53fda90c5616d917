// The real window with one extra command, used only by bench/window.mjs: "bench_burst" starts a
// C++ thread that emits `count` events as fast as it can, the way a reader thread does.
#include <cstdint>
#include <iostream>
#include <string>
#include <thread>

#include "main/router.hpp"
#include "shell/desktop.hpp"
#include "shell/event_queue.hpp"

int main() {
  zelk::shell::EventQueue events(zelk::shell::kMaxPendingEvents,
                                 {.interval = zelk::shell::kDeliveryInterval});
  zelk::Router router;
  const zelk::Status added = router.add(
      "bench_burst", "bench", {{"count", zelk::ArgType::U32}},
      [&events](const zelk::Json& args) -> zelk::Result<zelk::Json> {
        const auto count = args["count"].get<std::uint32_t>();
        std::thread([&events, count] {
          for (std::uint32_t i = 0; i < count; ++i) {
            events.emit("bench-event",
                        R"({"connection":1,"kind":"line","line":")" + std::to_string(i) + "\"}",
                        zelk::Delivery::Droppable);
          }
        }).detach();
        return zelk::Json(nullptr);
      });
  if (!added.ok()) return 1;
  zelk::shell::BridgeCalls calls(router, events);
  const auto status = zelk::shell::run_desktop(
      calls, events, [&calls] { calls.stop(); }, zelk::shell::DesktopSettings{true, {}});
  if (!status.ok()) {
    std::cerr << status.error() << '\n';
    return 1;
  }
  return status.value();
}
