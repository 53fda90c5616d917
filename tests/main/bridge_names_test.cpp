/*
 * Compares the command names registered in a router, and the event names in kEventNames, with the
 * lists in the JSON file at ZELK_BRIDGE_NAMES_FILE. The small No... classes stand in for ports,
 * folders, desktop and secret store, so the installers can run without real ones. No command is
 * called; registration alone is under test. A command or event added on one side only makes a
 * comparison fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/cloud/cloud_session_commands.hpp"
#include "main/commands.hpp"
#include "main/event_names.hpp"
#include "main/recordings/recording_commands.hpp"
#include "main/recordings/recording_file_commands.hpp"
#include "main/window/notification_commands.hpp"
#include "main/window/page_visibility_command.hpp"
#include "support/recording_sink.hpp"

namespace zelk {
namespace {

// The names the page and the backend share, as bridge-names.json declares them.
std::vector<std::string> declared(const char* kind) {
  std::ifstream file(ZELK_BRIDGE_NAMES_FILE);
  // With exceptions turned off, a missing or malformed file gives a discarded value, which ends as
  // an empty list instead of a throw.
  const auto names = nlohmann::json::parse(file, nullptr, false);
  if (names.is_discarded() || !names.contains(kind)) return {};
  auto list = names[kind].get<std::vector<std::string>>();
  // Both callers compare whole vectors, so the order in the JSON file must not matter. Duplicates
  // are kept and would show up as a mismatch.
  std::sort(list.begin(), list.end());
  return list;
}

class NoPorts final : public serial::PortEnumerator {
 public:
  Result<std::vector<serial::ReportedPort>> enumerate() override {
    return std::vector<serial::ReportedPort>{};
  }
};

class NoDocuments final : public DocumentsFolder {
 public:
  Result<std::filesystem::path> locate() const override {
    return Result<std::filesystem::path>::failure(kUnknownPathText);
  }
};

class NoDesktop final : public DesktopNotifier {
 public:
  Status notify(const std::string&, const std::string&) override { return ok_status(); }
};

class NoSecret final : public SessionSecret {
 public:
  // Success with an empty optional means nothing is stored, which is different from a failed
  // Result.
  Result<std::optional<std::string>> read() override { return std::optional<std::string>{}; }
  Status write(const std::string&) override { return ok_status(); }
  Status clear() override { return ok_status(); }
};

class NoChooser final : public SaveFileChooser {
 public:
  Result<std::optional<std::string>> choose(const std::string&, const std::string&) override {
    return std::optional<std::string>{};
  }
};

class NoFileManager final : public DesktopFiles {
 public:
  Status trash(const std::filesystem::path&) override { return Status::failure("none"); }
  Status open_folder(const std::filesystem::path&) override { return Status::failure("none"); }
  Status show_file(const std::filesystem::path&) override { return Status::failure("none"); }
};

TEST(BridgeNames, TheRouterHoldsExactlyTheDeclaredCommands) {
  testing::RecordingSink sink;
  NoPorts ports;
  NoDocuments documents;
  NoSecret secret;
  NoChooser chooser;
  NoDesktop desktop;
  NoFileManager files;
  // The fakes are declared before the handle, states and router, so they are destroyed after them.
  AppHandle app{sink, ports, documents};
  AppStates states;
  Router router;
  ASSERT_TRUE(install_commands(router, states, app).ok());
  ASSERT_TRUE(install_recording_file_commands(router, documents, files, states.recording).ok());
  ASSERT_TRUE(install_cloud_session_commands(router, secret).ok());
  ASSERT_TRUE(install_export_dialog_command(router, chooser, states.export_targets).ok());
  ASSERT_TRUE(install_notification_commands(router, desktop).ok());
  ASSERT_TRUE(install_page_visibility_command(router, sink).ok());
  const std::vector<std::string> commands = declared("commands");
  // Stops here with the path when the list could not be read, rather than reporting every command
  // as unexpected.
  ASSERT_FALSE(commands.empty()) << "cannot read " << ZELK_BRIDGE_NAMES_FILE;
  // The router's names are not sorted here, so the match relies on names() giving them in sorted
  // order.
  EXPECT_EQ(router.names(), commands);
}

TEST(BridgeNames, TheBackendEmitsOnlyTheDeclaredEvents) {
  std::vector<std::string> events(kEventNames.begin(), kEventNames.end());
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, declared("events"));
}

TEST(BridgeNames, InstallingTheCommandsTwiceIsRefused) {
  testing::RecordingSink sink;
  NoPorts ports;
  NoDocuments documents;
  AppHandle app{sink, ports, documents};
  AppStates states;
  Router router;
  ASSERT_TRUE(install_commands(router, states, app).ok());
  const Status again = install_commands(router, states, app);
  ASSERT_FALSE(again.ok());
  // The second call repeats the whole set, yet the error names a single command.
  EXPECT_EQ(again.error(), "command list_ports is registered twice");
}

}  // namespace
}  // namespace zelk
