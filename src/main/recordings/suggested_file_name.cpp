/*
 * Reduces a suggested name to its last path component, strips it, and makes sure it ends in one of
 * the export extensions. The order of the steps matters: characters are removed first, then the
 * ends are trimmed, and the length is cut last, on the stem alone.
 */
#include "main/recordings/suggested_file_name.hpp"

#include <array>
#include <cctype>

#include "base/utf8.hpp"

namespace zelk {
namespace {

// Counts the stem only; the extension comes on top of it.
constexpr std::size_t kMaxStemBytes = 200;
constexpr std::array<std::string_view, 4> kExportExtensions = {".csv", ".txt", ".png", ".json"};

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool has_export_extension(std::string_view name) {
  for (const std::string_view extension : kExportExtensions) {
    // Strictly longer, so at least one byte remains as the stem.
    if (name.size() > extension.size()) {
      std::string tail(name.substr(name.size() - extension.size()));
      for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (tail == extension) return true;
    }
  }
  return false;
}

// Cuts `text` to at most `bytes` without splitting a UTF-8 character.
void cut_to(std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return;
  // `text[at]` is the first byte to be dropped.
  std::size_t at = bytes;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.resize(at);
}

}  // namespace

std::string plain_file_name(std::string_view suggested) {
  const std::string text = utf8_lossy(suggested);
  std::string_view last = text;
  for (std::size_t at = last.size(); at > 0; --at) {
    if (is_separator(last[at - 1])) {
      last.remove_prefix(at);
      break;
    }
  }
  std::string name;
  // Control characters go before the trimming, so a dot or space hidden behind one is trimmed too.
  for (const char c : last) {
    if (!is_control(c)) name.push_back(c);
  }
  // A name of nothing but dots and spaces becomes empty here and gets the fallback name.
  const auto first = name.find_first_not_of(". ");
  name.erase(0, first == std::string::npos ? name.size() : first);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  if (name.empty()) return std::string(kFallbackFileName);
  if (has_export_extension(name)) {
    const std::size_t dot = name.rfind('.');
    std::string extension = name.substr(dot);
    name.resize(dot);
    // Cutting the stem apart from the extension keeps a long name's ending intact.
    cut_to(name, kMaxStemBytes);
    return name + extension;
  }
  cut_to(name, kMaxStemBytes);
  // An unlisted extension stays part of the stem: "report.html" becomes "report.html.txt".
  return name + ".txt";
}

}  // namespace zelk
