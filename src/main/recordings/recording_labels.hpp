#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelk {

// A recording's label: the name a person gave it, kept in a file beside it ("zelk-obd-<n>.label"
// beside "zelk-obd-<n>.ndjson") so the recording's own name stays as the program wrote it.

// Labels are one line of a list: longer ones are refused rather than cut.
inline constexpr std::size_t kMaxLabelBytes = 200;

struct StoredLabel {
  enum class Kind { None, Text, Unreadable };
  Kind kind;
  std::string text;  // the label, or for Unreadable why it could not be read
};

// The label file's name for the recording `name` (a recording name as the program writes it).
std::string label_file_name(std::string_view recording_name);

// The label kept for `recording_name` in `folder`. A label file that is not a regular file, is
// larger than kMaxLabelBytes, is not UTF-8 or holds a control character is Unreadable.
StoredLabel read_label(const std::filesystem::path& folder, std::string_view recording_name);

// Keeps `label` for the recording (trimmed; empty removes the label). The new label replaces the
// old one whole or not at all; a stored label that cannot be read is never overwritten.
Status write_label(const std::filesystem::path& folder, std::string_view recording_name,
                   std::string_view label);

}  // namespace zelk
