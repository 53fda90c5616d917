#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace zelk::serial {

// What the system knows about a device node that refused this process, and about the process.
struct PortAccess {
  mode_t mode = 0;                        // permission bits of the node
  gid_t group = 0;                        // the node's group
  std::optional<std::string> group_name;  // that group's name, when the group database has it
  bool owner = false;                     // the process's user owns the node
  bool in_group = false;                  // the process already holds the node's group
};

// How to get access, to follow "Permission denied": joining the node's group, named, then a new
// login. Empty unless the node's group may read and write while others may not, the process is
// neither the owner nor in the group, and the group is not root's: only then does joining it
// explain and cure the refusal.
std::string group_advice(const PortAccess& access);

// The advice for the node at `path` as this process sees it; empty when it cannot be examined.
std::string group_advice_for(const std::string& path);

}  // namespace zelk::serial
