#pragma once

// The system's own text for an error code, as a Linux user needs it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform
{

// The C library's text for the errno value `code` (strerror_r, in the
// language of the current locale). For EBUSY, whose system text alone leaves
// a serial-port user stuck, one sentence saying what to do is added. Returns
// nullopt when the system has no text for the code.
std::optional<std::string> systemErrorText(uint32_t code);

// What to tell a user whom the system refused the serial device (`error`
// EACCES or EPERM): when the device's group may read and write it and the
// user is not in that group, one sentence naming the group and how to join
// it (or, when the user was added after logging in, to log in again).
// Nothing for other errors, other devices, or a user already in the group.
std::optional<std::string> deviceAccessAdvice(const std::string &devicePath, uint32_t error);

enum class GroupMembership {
    Member,             // in the group now: the system lets the group's rights apply
    ListedNotInSession, // in the group database, but added after this log-in
    NotMember,
};
// Tests answer the membership question themselves; an empty function goes
// back to the system's groups.
void setGroupMembershipForTesting(std::function<GroupMembership(gid_t)> check);

} // namespace platform
