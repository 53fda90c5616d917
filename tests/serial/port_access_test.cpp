/*
 * Checks when a refused user is told to join the group that owns a port. The decision is tested on
 * access records filled in by hand, so mode, group and membership can be combined freely without
 * real nodes or users. One more test asks about a path that does not exist.
 */
#include "serial/port_access.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace zelk::serial {
namespace {

constexpr gid_t kDialout = 20;
// Starts with a full stop because it is meant to follow directly on the reason, as in "Permission
// denied. You are not in the group".
const std::string kJoinDialout =
    ". You are not in the group dialout, which owns this port: run sudo usermod -aG dialout "
    "$USER, then log out and log in again";

TEST(GroupAdvice, OnlyWhenJoiningTheNodesGroupWouldLetThisUserIn) {
  struct Case {
    const char* name;
    mode_t mode;
    gid_t group;
    const char* group_name;  // nullptr: not in the group database
    bool owner;
    bool in_group;
    std::string advice;
  };
  const mode_t crw_rw____ = S_IFCHR | 0660;
  // Advice needs both group bits: 0660 has them, while 0640 allows only reading and 0620 only
  // writing. It also needs a named group other than root's, and a user who is neither the owner
  // nor already a member. The system checks the owner's bits first, so for an owner the group's
  // bits never come into play.
  const Case cases[] = {
      {"a usual serial node, user not in its group", crw_rw____, kDialout, "dialout", false, false,
       kJoinDialout},
      {"group may read and write, owner may not", S_IFCHR | 0060, kDialout, "dialout", false, false,
       kJoinDialout},
      {"already in the group: a new login will not help", crw_rw____, kDialout, "dialout", false,
       true, ""},
      {"the owner's bits decide for the owner", crw_rw____, kDialout, "dialout", true, false, ""},
      {"group may only read", S_IFCHR | 0640, kDialout, "dialout", false, false, ""},
      {"group may only write", S_IFCHR | 0620, kDialout, "dialout", false, false, ""},
      {"nobody but the owner", S_IFCHR | 0600, kDialout, "dialout", false, false, ""},
      {"others may read and write: the mode is not the reason", S_IFCHR | 0666, kDialout, "dialout",
       false, false, ""},
      {"group without a name", crw_rw____, 4242, nullptr, false, false, ""},
      {"root's group is never offered", crw_rw____, 0, "root", false, false, ""},
  };
  for (const Case& c : cases) {
    PortAccess access;
    access.mode = c.mode;
    access.group = c.group;
    // For a group without a name the field keeps its default, because a null pointer must not be
    // assigned to a string.
    if (c.group_name != nullptr) access.group_name = c.group_name;
    access.owner = c.owner;
    access.in_group = c.in_group;
    EXPECT_EQ(group_advice(access), c.advice) << c.name;
  }
}

TEST(GroupAdvice, NoneForANodeThatCannotBeExamined) {
  // The path can't be examined, so there is no group to name and the advice is empty.
  EXPECT_EQ(group_advice_for("/dev/zelk-no-such-port"), "");
}

}  // namespace
}  // namespace zelk::serial
