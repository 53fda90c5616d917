/*
 * Keeps the label a person gives a recording in a small file beside it. write_label checks the
 * name, the text, the recording and the stored label before it touches the disk, so a refusal
 * changes nothing. Both directions hold text to the same rules, so a label that was written can be
 * read back.
 */
#include "main/recordings/recording_labels.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errno_text.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "main/files/regular_file.hpp"
#include "main/files/replacing_file.hpp"
#include "main/recordings/recording_name.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRecordingSuffix = ".ndjson";
constexpr std::string_view kLabelSuffix = ".label";

// Strips spaces and tabs only: a line feed at either end stays and makes has_control refuse the
// text.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Without the cast, bytes of 0x80 and up would be negative where char is signed, and every
// non-ASCII letter would count as a control character.
bool has_control(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

Status system_failure(int error) {
  return Status::failure(system_error_text(error), ErrorKind::System);
}

}  // namespace

// Needs a checked recording name, since the subtraction would wrap for one shorter than the
// suffix. For "zelk-obd-12.ndjson", 18 - 7 keeps the 11 characters "zelk-obd-12", giving
// "zelk-obd-12.label".
std::string label_file_name(std::string_view recording_name) {
  std::string name(recording_name.substr(0, recording_name.size() - kRecordingSuffix.size()));
  return name.append(kLabelSuffix);
}

StoredLabel read_label(const fs::path& folder, std::string_view recording_name) {
  const fs::path path = folder / label_file_name(recording_name);
  const RegularFile opened = open_regular_file(path, O_RDONLY);
  if (opened.error == ENOENT) return {StoredLabel::Kind::None, {}};
  if (opened.error == kNotRegularFile) return {StoredLabel::Kind::Unreadable, "not a label"};
  if (!opened.ok()) return {StoredLabel::Kind::Unreadable, system_error_text(opened.error)};
  if (opened.info.st_size > static_cast<off_t>(kMaxLabelBytes)) {
    return {StoredLabel::Kind::Unreadable, "not a label"};
  }
  const UniqueFd& file = opened.fd;
  // One byte over the limit, to notice a file that grew after its size was taken: 200 bytes leave
  // room and the next read returns 0, while a 201st fills the buffer and is refused.
  std::string text(kMaxLabelBytes + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(file.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {StoredLabel::Kind::Unreadable, system_error_text(errno)};
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got == text.size()) return {StoredLabel::Kind::Unreadable, "not a label"};
  }
  text.resize(got);
  // An empty or blank label file is Unreadable, not None, so write_label will not replace it.
  if (!is_valid_utf8(text) || has_control(text) || trimmed(text).empty()) {
    return {StoredLabel::Kind::Unreadable, "not a label"};
  }
  return {StoredLabel::Kind::Text, std::move(text)};
}

Status write_label(const fs::path& folder, std::string_view recording_name,
                   std::string_view label) {
  if (!is_recording_name(recording_name)) {
    return Status::failure(not_a_recording_text(recording_name));
  }
  const std::string_view text = trimmed(label);
  // Counted in bytes after trimming: 100 two-byte letters fit, 101 do not.
  if (text.size() > kMaxLabelBytes) {
    return Status::failure("A name for a recording can have at most " +
                           std::to_string(kMaxLabelBytes) + " bytes");
  }
  if (!is_valid_utf8(text) || has_control(text)) {
    return Status::failure("A name for a recording is one line of text");
  }
  struct stat recording {};
  if (::lstat((folder / std::string(recording_name)).c_str(), &recording) != 0 ||
      !S_ISREG(recording.st_mode)) {
    return Status::failure("Recording not found: " + std::string(recording_name));
  }
  // Read before a removal as well, so an empty label does not delete a file that cannot be read.
  const StoredLabel stored = read_label(folder, recording_name);
  if (stored.kind == StoredLabel::Kind::Unreadable) {
    return Status::failure("The name kept for " + std::string(recording_name) +
                           " cannot be read (" + stored.text + "); it was left as it is");
  }
  const fs::path path = folder / label_file_name(recording_name);
  if (text.empty()) {
    // Removing a label that is not there succeeds.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return system_failure(errno);
    return ok_status();
  }
  // Written beside it first, so a failure leaves the old label whole.
  return replace_whole(path, text);
}

}  // namespace zelk
