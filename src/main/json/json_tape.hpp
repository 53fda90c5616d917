#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zelk {

// A quick reader for the JSON of a recording line that lays its values out flat instead of
// building a tree: exporting a recording spends most of its time reading JSON, and this reads
// several times faster than the full parser. It takes the common form only (strings without
// escapes, nesting up to 64 levels); for anything else `read` answers false and the caller
// parses the text in full, which also decides what is valid.
class JsonTape {
 public:
  enum class Kind : std::uint8_t { Object, Array, String, Number, True, False, Null };

  struct Node {
    Kind kind;
    std::uint32_t end;      // one past the node's last descendant
    std::string_view text;  // a string's content, a number's token
  };

  // Reads `text`, one JSON value with only whitespace around it. The nodes point into `text`.
  bool read(std::string_view text);

  const Node& node(std::uint32_t at) const { return nodes_[at]; }
  static constexpr std::uint32_t kRoot = 0;
  // Where no node is: what `member` answers for a key an object does not hold.
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // The value of `key` in the object at `at` (the last one, as the full parser keeps it), or
  // kNone; kNone also for what is not an object.
  std::uint32_t member(std::uint32_t at, std::string_view key) const;

  // The elements of the array at `at`, in order: first(at), then next(element) until end(at).
  std::uint32_t first(std::uint32_t at) const { return at + 1; }
  std::uint32_t next(std::uint32_t element) const { return nodes_[element].end; }
  std::uint32_t end(std::uint32_t at) const { return nodes_[at].end; }

 private:
  bool value(int depth);
  bool string(std::string_view& text);
  bool number();
  void skip_space();

  const char* p_ = nullptr;
  const char* end_ = nullptr;
  std::vector<Node> nodes_;
};

}  // namespace zelk
