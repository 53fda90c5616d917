// Process entry: the probe on "--probe <path>", the usage or version on "--help" or "--version",
// otherwise the desktop application.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/printable_text.hpp"
#include "main/app_states.hpp"
#include "main/cli/arguments.hpp"
#include "main/cli/probe.hpp"
#include "main/cli/stop_signals.hpp"
#include "main/cli/usage.hpp"
#include "main/cloud/cloud_session_commands.hpp"
#include "main/cloud/cloud_settings.hpp"
#include "main/commands.hpp"
#include "main/files/documents_folder.hpp"
#include "main/recordings/recording_commands.hpp"
#include "main/recordings/recording_file_commands.hpp"
#include "main/router.hpp"
#include "main/window/notification_commands.hpp"
#include "main/window/page_visibility_command.hpp"
#include "serial/port_listing.hpp"
#include "shell/bridge_calls.hpp"
#include "shell/desktop.hpp"
#include "shell/desktop_notifier.hpp"
#include "shell/event_queue.hpp"
#include "shell/export_file_dialog.hpp"
#include "shell/gio_desktop_files.hpp"
#include "shell/session_secret.hpp"
#include "sim/simulator.hpp"

// The cloud project, fixed at build time (-DZELK_SUPABASE_URL=... -DZELK_SUPABASE_ANON_KEY=...).
#ifndef ZELK_SUPABASE_URL
#define ZELK_SUPABASE_URL ""
#endif
#ifndef ZELK_SUPABASE_ANON_KEY
#define ZELK_SUPABASE_ANON_KEY ""
#endif

namespace {

constexpr int kFatalStatus = 101;

// The build's cloud project, or the one named by ZELKOBD_SUPABASE_URL and
// ZELKOBD_SUPABASE_ANON_KEY when they are set (tests and local trials, without rebuilding).
zelk::CloudSettings cloud_settings() {
  std::string problem;
  zelk::CloudSettings settings = zelk::resolve_cloud_settings(
      ZELK_SUPABASE_URL, ZELK_SUPABASE_ANON_KEY, std::getenv("ZELKOBD_SUPABASE_URL"),
      std::getenv("ZELKOBD_SUPABASE_ANON_KEY"), &problem);
  if (!problem.empty()) std::cerr << "ZelkOBD: sign-in is off: " << problem << '\n';
  return settings;
}

int run_probe(const std::string& path) {
  std::atomic<bool> stop{false};
  const zelk::StopSignals signals(stop);
  const zelk::Status outcome = zelk::probe(path, zelk::kProbeDuration, std::cout, std::cerr, stop);
  signals.resend();  // Ctrl+C or SIGTERM: PAUSE and the summary are out; end as the signal would
  if (outcome.ok()) return 0;
  std::cerr << zelk::printable_text(outcome.error()) << '\n';
  return 1;
}

int run_desktop(const zelk::DesktopOptions& options) {
  // Started first and stopped last: the serial connection may still be talking to it.
  std::unique_ptr<zelk::sim::Simulator> simulator;
  if (options.simulate) {
    auto started = zelk::sim::Simulator::start(*options.simulate);
    if (!started.ok()) {
      std::cerr << "ZelkOBD could not start the simulator: " << started.error() << '\n';
      return kFatalStatus;
    }
    simulator = std::move(started.value());
  }

  zelk::shell::EventQueue events(zelk::shell::kMaxPendingEvents,
                                 {.interval = zelk::shell::kDeliveryInterval,
                                  .hidden_interval = zelk::shell::kHiddenDeliveryInterval});
  zelk::AppStates states;  // SerialState, LogState, TelemetryLogState, in that order

  zelk::serial::SystemPortEnumerator system_ports;
  zelk::serial::ExtendedPortEnumerator ports(system_ports);
  if (simulator) {
    ports.add([&simulator]() -> std::optional<zelk::serial::ReportedPort> {
      const auto path = simulator->plugged_path();
      if (!path) return std::nullopt;
      return zelk::serial::ReportedPort{*path, true, "Simulated vehicle", simulator->usb_serial()};
    });
  }

  zelk::SystemDocumentsFolder documents;

  zelk::bluetooth::BluezDirectory bluetooth;
  zelk::AppHandle app{events, ports, documents, &bluetooth};
  zelk::Router router;
  zelk::shell::DesktopSessionSecret session_secret;
  zelk::shell::GtkExportFileChooser export_chooser(documents);
  zelk::shell::GtkDesktopNotifier notifier;
  zelk::shell::GioDesktopFiles desktop_files;
  const zelk::Status installed = zelk::first_failure(
      {zelk::install_commands(router, states, app),
       zelk::install_cloud_session_commands(router, session_secret),
       zelk::install_export_dialog_command(router, export_chooser, states.export_targets),
       zelk::install_recording_file_commands(router, documents, desktop_files, states.recording),
       zelk::install_notification_commands(router, notifier),
       zelk::install_page_visibility_command(router, events)});
  if (!installed.ok()) {
    std::cerr << "ZelkOBD could not start: " << installed.error() << '\n';
    return kFatalStatus;
  }
  zelk::shell::BridgeCalls calls(router, events);

  // Calls already taken finish first, so a connect still running cannot leave a link behind.
  const auto on_exit = [&calls, &states, &export_chooser] {
    export_chooser.close();  // a dialog's call would otherwise wait for a window that is gone
    calls.stop();
    states.serial.close();
  };
  const auto status = zelk::shell::run_desktop(
      calls, events, on_exit, zelk::shell::DesktopSettings{options.automation, cloud_settings()});
  if (!status.ok()) {
    std::cerr << "ZelkOBD could not start: " << status.error() << '\n';
    return kFatalStatus;
  }
  return status.value();
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit makes a write fail with EFBIG, which the file's owner reports as a failed
  // write; the signal's default would end the whole program instead.
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const zelk::LaunchMode mode = zelk::parse_launch_mode(args);
  if (mode.probe) return run_probe(mode.probe_path);
  if (const auto request = zelk::parse_info_request(args)) {
    std::cout << (*request == zelk::InfoRequest::help ? zelk::usage_text()
                                                      : zelk::version_text(ZELK_VERSION));
    return 0;
  }
  return run_desktop(zelk::parse_desktop_options(args));
}
