#include "main/files/documents_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "main/files/regular_file.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// Far more than a user-dirs file holds; a larger one is not taken for one.
constexpr off_t kMaxUserDirsBytes = 1 << 20;

std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

// Relative paths in the XDG variables are invalid and are ignored.
std::optional<fs::path> absolute_dir(const std::optional<std::string>& value) {
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return fs::path(*value);
}

// One value of the user-dirs file: "$HOME/..." or an absolute path, usually in double quotes
// with shell backslash escapes. Anything else is not a usable folder.
std::optional<fs::path> user_dirs_value(std::string_view raw,
                                        const std::optional<std::string>& home) {
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
    raw = raw.substr(1, raw.size() - 2);
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
    value.push_back(raw[i]);
  }
  constexpr std::string_view kHome = "$HOME";
  if (value.compare(0, kHome.size(), kHome) == 0 &&
      (value.size() == kHome.size() || value[kHome.size()] == '/')) {
    if (!home) return std::nullopt;
    return fs::path(*home + value.substr(kHome.size()));
  }
  return absolute_dir(value);
}

std::optional<fs::path> from_user_dirs_file(const fs::path& file,
                                            const std::optional<std::string>& home) {
  // Never waiting on a pipe put there by that name.
  RegularFile opened = open_regular_file(file, O_RDONLY, 0, FinalLink::Follow);
  if (!opened.ok() || opened.info.st_size > kMaxUserDirsBytes) return std::nullopt;
  std::string content(static_cast<std::size_t>(opened.info.st_size), '\0');
  std::size_t got = 0;
  while (got < content.size()) {
    const ssize_t n = ::read(opened.fd.get(), content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  content.resize(got);
  std::istringstream in(content);
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  std::optional<fs::path> found;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view text = line;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
      text.remove_suffix(1);
    }
    if (text.compare(0, kKey.size(), kKey) != 0) continue;
    // The file is sourced by shells, so a later assignment overrides an earlier one.
    if (auto value = user_dirs_value(text.substr(kKey.size()), home)) found = std::move(value);
  }
  return found;
}

}  // namespace

std::optional<std::string> process_environment(const char* name) {
  // Nothing in the program changes its environment, so reading it from any thread is safe.
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Result<fs::path> SystemDocumentsFolder::locate() const {
  if (auto direct = absolute_dir(environment_("XDG_DOCUMENTS_DIR"))) return *direct;

  const std::optional<std::string> home = non_empty(environment_("HOME"));
  std::optional<fs::path> config = absolute_dir(environment_("XDG_CONFIG_HOME"));
  if (!config && home) config = fs::path(*home) / ".config";
  if (config) {
    if (auto listed = from_user_dirs_file(*config / "user-dirs.dirs", home)) return *listed;
  }

  if (!home) return Result<fs::path>::failure(kUnknownPathText);
  return fs::path(*home) / "Documents";
}

}  // namespace zelk
