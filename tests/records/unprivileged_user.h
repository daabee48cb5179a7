// Running part of a test as an unprivileged user when the tests run as root, as CI does: root
// may write any file and PostgreSQL refuses to run as root. Outside root these do nothing.
#pragma once

#include <string>

namespace stb::test {

inline constexpr const char* UNPRIVILEGED_USER = "nobody";

// A new folder that the unprivileged user owns and can reach: under /var/tmp, since the
// system's /tmp may be closed to other users. Empty when it cannot be made.
std::string MakeUnprivilegedFolder();
void RemoveFolder(const std::string& folder);

// Gives path to the unprivileged user; true outside root.
bool HandToUnprivilegedUser(const std::string& path);

// A copy of program in folder, which the unprivileged user must be able to reach, that it may
// run: the build tree may lie where only its owner can look (a checkout under /root). Empty
// when the copy failed.
std::string RunnableCopy(const std::string& program, const std::string& folder);

// The prefix that runs a shell command as the unprivileged user.
std::string AsUnprivilegedUser();

// Drops this process (a forked child) to the unprivileged user; false when that failed.
bool BecomeUnprivilegedUser();

}  // namespace stb::test
