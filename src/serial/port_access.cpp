/*
 * Works out whether joining a port's group would cure a refused open, and words the advice.
 * group_advice_for gathers the facts from the system, while group_advice decides from those facts
 * alone. A failed lookup leads to an empty text or a missing name.
 */
#include "serial/port_access.hpp"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <vector>

namespace zelk::serial {
namespace {

// Bound for one group entry with its member list; real entries fit in the first few KiB.
constexpr std::size_t kMaxGroupEntryBytes = std::size_t{1} << 20;
constexpr std::size_t kFirstGroupEntryBytes = std::size_t{16} * 1024;

std::optional<std::string> group_name(gid_t group) {
  // Doubles from 16 KiB to 1 MiB, seven sizes at most, and only while the entry does not fit.
  for (std::size_t size = kFirstGroupEntryBytes; size <= kMaxGroupEntryBytes; size *= 2) {
    std::vector<char> buffer(size);
    struct group entry {};
    struct group* found = nullptr;
    const int error = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) continue;
    if (error != 0 || found == nullptr) return std::nullopt;
    // gr_name points into `buffer`, so it is copied before that goes.
    return std::string(found->gr_name);
  }
  return std::nullopt;
}

bool process_in_group(gid_t group) {
  // Asked separately because getgroups need not list the effective group.
  if (::getegid() == group) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int held = ::getgroups(count, groups.data());
  return held > 0 &&
         std::find(groups.begin(), groups.begin() + held, group) != groups.begin() + held;
}

}  // namespace

std::string group_advice(const PortAccess& access) {
  const mode_t read_write = S_IRGRP | S_IWGRP;
  // Both bits are needed: 0660 passes, 0640 does not.
  const bool group_grants = (access.mode & read_write) == read_write;
  const bool others_denied = (access.mode & (S_IROTH | S_IWOTH)) != (S_IROTH | S_IWOTH);
  if (!group_grants || !others_denied || access.owner || access.in_group || access.group == 0 ||
      !access.group_name) {
    return {};
  }
  const std::string& name = *access.group_name;
  return ". You are not in the group " + name + ", which owns this port: run sudo usermod -aG " +
         name + " $USER, then log out and log in again";
}

std::string group_advice_for(const std::string& path) {
  struct stat node {};
  if (::stat(path.c_str(), &node) != 0) return {};
  // Effective ids are used because access is judged by them.
  return group_advice(PortAccess{node.st_mode, node.st_gid, group_name(node.st_gid),
                                 node.st_uid == ::geteuid(), process_in_group(node.st_gid)});
}

}  // namespace zelk::serial
