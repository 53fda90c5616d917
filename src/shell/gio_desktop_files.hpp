#pragma once

#include "main/recordings/recording_file_commands.hpp"

namespace zelk::shell {

// The desktop's trash and file manager through GIO: the freedesktop.org trash (what the file
// manager's own Delete does), the file manager's ShowItems over D-Bus to select a file, and the
// folder's default handler otherwise.
class GioDesktopFiles final : public DesktopFiles {
 public:
  Status trash(const std::filesystem::path& file) override;
  Status open_folder(const std::filesystem::path& folder) override;
  Status show_file(const std::filesystem::path& file) override;
};

}  // namespace zelk::shell
