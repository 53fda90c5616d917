#include "main/connection/bluetooth_ports.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "main/commands.hpp"
#include "support/fixed_documents_folder.hpp"
#include "support/recording_sink.hpp"

namespace zelk {
namespace {

class FixedDirectory final : public bluetooth::Directory {
 public:
  // Public so the test can swap the listing between calls.
  bluetooth::Listing listing;
  bluetooth::Listing list() override { return listing; }
};

class OnePort final : public serial::PortEnumerator {
 public:
  Result<std::vector<serial::ReportedPort>> enumerate() override {
    return std::vector<serial::ReportedPort>{{"/dev/ttyUSB0", true, "Lomex OBD"}};
  }
};

// The paired adapters come after the USB ports, named and addressed; the picker's note on
// Bluetooth follows the controller.
TEST(BluetoothPorts, PairedAdaptersAreListedBesideThePortsAndTheStateIsNamed) {
  OnePort ports;
  FixedDirectory directory;
  directory.listing = {bluetooth::Availability::On,
                       {{"00:1D:A5:68:98:8A", "OBDII"}, {"00:1D:A5:00:00:01", ""}}};
  testing::RecordingSink sink;
  testing::FixedDocumentsFolder documents{std::nullopt};
  AppHandle app{sink, ports, documents, &directory};
  AppStates states;
  Router router;
  ASSERT_TRUE(install_commands(router, states, app).ok());
  const CallOutcome listed = *router.call("list_ports", "{}");
  ASSERT_TRUE(listed.ok) << listed.body;
  // Comparing parsed JSON ignores spacing and member order but not the order of the array. The
  // adapter without a name is second in the directory's listing yet comes first here, labelled
  // "Bluetooth serial".
  EXPECT_EQ(nlohmann::json::parse(listed.body), nlohmann::json::parse(R"([
              {"path": "/dev/ttyUSB0", "label": "Lomex OBD \u00b7 /dev/ttyUSB0"},
              {"path": "bluetooth://00:1D:A5:00:00:01",
               "label": "Bluetooth serial \u00b7 Bluetooth \u00b7 00:1D:A5:00:00:01"},
              {"path": "bluetooth://00:1D:A5:68:98:8A",
               "label": "OBDII \u00b7 Bluetooth \u00b7 00:1D:A5:68:98:8A"}
            ])"));

  const std::pair<bluetooth::Availability, const char*> states_named[] = {
      {bluetooth::Availability::On, "\"on\""},
      {bluetooth::Availability::Off, "\"off\""},
      {bluetooth::Availability::Absent, "\"unavailable\""},
  };
  for (const auto& [availability, name] : states_named) {
    // The router is not set up again, so each new state must be read from the directory during the
    // call; a value remembered from installation would fail the second row.
    directory.listing = {availability, {}};
    const CallOutcome state = *router.call("bluetooth_state", "{}");
    EXPECT_TRUE(state.ok);
    // The body is a JSON string, hence the quotes in the expected names.
    EXPECT_EQ(state.body, name);
  }
}

}  // namespace
}  // namespace zelk
