#include "platform/SystemErrorText.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform
{

namespace
{

// strerror_r comes in two forms; glibc with _GNU_SOURCE (which g++ defines)
// has the one that returns the text, others fill the buffer and return an int.
[[maybe_unused]] const char *errorText(char *result, const char *)
{
    return result;
}

[[maybe_unused]] const char *errorText(int result, const char *buffer)
{
    return result == 0 ? buffer : nullptr;
}

// Refused access is explained with the device in hand: see deviceAccessAdvice.
const char *adviceFor(uint32_t code)
{
    return code == EBUSY ? "Another program is using this serial port: close it, then try again."
                         : nullptr;
}

std::string userName()
{
    const passwd *user = ::getpwuid(::geteuid());
    return user && user->pw_name ? user->pw_name : std::to_string(::geteuid());
}

// The groups of this process: what the system checks, fixed at log-in.
bool inSessionGroup(gid_t group)
{
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? std::size_t(count) : 0);
    const int got = ::getgroups(int(groups.size()), groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[std::size_t(i)] == group)
            return true;
    }
    return false;
}

// The group database: where "adduser USER GROUP" puts a user, which takes
// effect at the next log-in.
bool listedInGroup(gid_t group)
{
    const passwd *user = ::getpwuid(::geteuid());
    if (!user)
        return false;
    if (user->pw_gid == group)
        return true;
    const ::group *entry = ::getgrgid(group);
    for (char **member = entry ? entry->gr_mem : nullptr; member && *member; ++member) {
        if (std::strcmp(*member, user->pw_name) == 0)
            return true;
    }
    return false;
}

GroupMembership systemGroupMembership(gid_t group)
{
    if (inSessionGroup(group))
        return GroupMembership::Member;
    return listedInGroup(group) ? GroupMembership::ListedNotInSession : GroupMembership::NotMember;
}

std::function<GroupMembership(gid_t)> &membershipForTesting()
{
    static std::function<GroupMembership(gid_t)> check;
    return check;
}

} // namespace

std::optional<std::string> systemErrorText(uint32_t code)
{
    if (code > uint32_t(INT_MAX))
        return std::nullopt;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // A code without a symbolic name is one the C library has no text for;
    // this test holds in every language, unlike the text below.
    if (code != 0 && !strerrorname_np(int(code)))
        return std::nullopt;
#endif
    char buffer[1024] = {};
    const char *text = errorText(strerror_r(int(code), buffer, sizeof buffer), buffer);
    // glibc answers a code it does not know with "Unknown error N": that is
    // no text, not a description.
    if (!text || !*text || std::strncmp(text, "Unknown error", 13) == 0)
        return std::nullopt;
    std::string result(text);
    if (const char *advice = adviceFor(code)) {
        result += ". ";
        result += advice;
    }
    return result;
}

std::optional<std::string> deviceAccessAdvice(const std::string &devicePath, uint32_t error)
{
    if (error != EACCES && error != EPERM)
        return std::nullopt;
    struct stat device;
    if (::stat(devicePath.c_str(), &device) != 0)
        return std::nullopt;
    // Membership helps only where the group may read and write the device.
    if ((device.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return std::nullopt;
    const ::group *entry = ::getgrgid(device.st_gid);
    const std::string group =
        entry && entry->gr_name ? entry->gr_name : std::to_string(device.st_gid);
    const auto &check = membershipForTesting();
    switch (check ? check(device.st_gid) : systemGroupMembership(device.st_gid)) {
    case GroupMembership::NotMember:
        return "The serial device belongs to the group " + group +
               ", which you are not in: ask to be added to it (sudo adduser " + userName() + " " +
               group + "), then log out and in again.";
    case GroupMembership::ListedNotInSession:
        return "You were added to the group " + group +
               ", which the serial device belongs to, after you logged in: log out and in again.";
    case GroupMembership::Member:
        break;
    }
    return std::nullopt;
}

void setGroupMembershipForTesting(std::function<GroupMembership(gid_t)> check)
{
    membershipForTesting() = std::move(check);
}

} // namespace platform
