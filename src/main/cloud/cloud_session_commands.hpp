#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "main/router.hpp"

namespace zelk {

// The one desktop secret that holds the cloud session. Implementations reach exactly that entry.
class SessionSecret {
 public:
  virtual ~SessionSecret() = default;
  // The stored text, or nullopt when there is none.
  virtual Result<std::optional<std::string>> read() = 0;
  virtual Status write(const std::string& value) = 0;
  virtual Status clear() = 0;
};

// A session is a few kilobytes of JSON; refuse anything far beyond that.
inline constexpr std::size_t kSessionSecretLimit = 64 * 1024;

// The secret store answers one call at a time; a store that prompts holds up only these.
inline constexpr const char* kSessionSecretFamily = "session secret";

// read_cloud_session -> text or null; write_cloud_session {value}; clear_cloud_session.
Status install_cloud_session_commands(Router& router, SessionSecret& secret);

}  // namespace zelk
