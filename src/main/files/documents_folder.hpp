#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace zelk {

// The user's Documents folder, where logs and recordings go.
class DocumentsFolder {
 public:
  virtual ~DocumentsFolder() = default;
  // The folder, or "unknown path" when the platform cannot name one.
  virtual Result<std::filesystem::path> locate() const = 0;
};

// Reads an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

std::optional<std::string> process_environment(const char* name);

// The desktop rule: $XDG_DOCUMENTS_DIR, else XDG_DOCUMENTS_DIR in the user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs or ~/.config/user-dirs.dirs), else $HOME/Documents.
class SystemDocumentsFolder : public DocumentsFolder {
 public:
  explicit SystemDocumentsFolder(EnvironmentLookup environment = process_environment)
      : environment_(std::move(environment)) {}
  Result<std::filesystem::path> locate() const override;

 private:
  EnvironmentLookup environment_;
};

inline constexpr const char* kUnknownPathText = "unknown path";

}  // namespace zelk
