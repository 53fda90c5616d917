#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "main/files/documents_folder.hpp"
#include "main/recordings/recording_commands.hpp"

namespace zelk::shell {

// The desktop's save dialog for exports: modal to the window, asking before it overwrites a
// file, opening in the Documents folder. Asked from a command's thread, it is shown on the
// window's thread and the asking thread waits for the user's answer.
class GtkExportFileChooser final : public SaveFileChooser {
 public:
  explicit GtkExportFileChooser(const DocumentsFolder& documents) : documents_(documents) {}

  Result<std::optional<std::string>> choose(const std::string& suggested_name,
                                            const std::string& title) override;

  // On the window's thread, before the command threads are joined: a dialog still open, or not
  // shown yet, is answered as cancelled and no other opens, so no command thread is left
  // waiting for a window that is gone.
  void close();

  struct Request;

 private:
  static int show(void* data);
  void answer(Request& request, Result<std::optional<std::string>> chosen);

  const DocumentsFolder& documents_;
  std::mutex mutex_;
  bool closed_ = false;
  std::vector<std::shared_ptr<Request>> waiting_;  // one per export dialog family call: at most one
};

}  // namespace zelk::shell
