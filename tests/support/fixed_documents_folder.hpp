#pragma once

// The Documents folder seam pointed at a given folder, or at none (then "unknown path").

#include <filesystem>
#include <optional>
#include <utility>

#include "main/files/documents_folder.hpp"

namespace zelk::testing {

class FixedDocumentsFolder final : public DocumentsFolder {
 public:
  explicit FixedDocumentsFolder(std::optional<std::filesystem::path> folder)
      : folder_(std::move(folder)) {}
  Result<std::filesystem::path> locate() const override {
    if (!folder_) return Result<std::filesystem::path>::failure(kUnknownPathText);
    return *folder_;
  }

 private:
  std::optional<std::filesystem::path> folder_;
};

}  // namespace zelk::testing
