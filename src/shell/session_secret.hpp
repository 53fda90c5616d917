#pragma once

#include "main/cloud/cloud_session_commands.hpp"

namespace zelk::shell {

// The cloud session in the desktop's Secret Service (libsecret), as one password item of this
// program's own schema under the key "zelk-obd-auth" in the default collection.
class DesktopSessionSecret final : public SessionSecret {
 public:
  Result<std::optional<std::string>> read() override;
  Status write(const std::string& value) override;
  Status clear() override;
};

}  // namespace zelk::shell
