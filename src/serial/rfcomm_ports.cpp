/*
 * Scans a folder for character devices whose name is "rfcomm" followed only by digits; a folder
 * that cannot be opened gives an empty list.
 */
#include "serial/rfcomm_ports.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace zelk::serial {

std::vector<std::string> bound_rfcomm_ports(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
    const std::string name = entry.path().filename().string();
    // The clamp keeps substr from throwing on names shorter than six characters.
    const std::string_view number =
        std::string_view(name).substr(std::min<std::size_t>(6, name.size()));
    const bool named = name.starts_with("rfcomm") && !number.empty() &&
                       std::all_of(number.begin(), number.end(),
                                   [](unsigned char c) { return std::isdigit(c) != 0; });
    std::error_code unknown;
    if (named && entry.is_character_file(unknown)) paths.push_back(entry.path().string());
  }
  // Sorts as text, so rfcomm10 comes before rfcomm2.
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace zelk::serial
