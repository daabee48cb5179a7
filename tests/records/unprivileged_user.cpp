// The unprivileged user by name, through getpwnam, runuser and setuid.
#include "tests/records/unprivileged_user.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

namespace stb::test {

// Gives a path, a command or the process itself to one fixed user when the effective user is root,
// and otherwise leaves owner and identity alone and reports success.
std::string MakeUnprivilegedFolder() {
    char pattern[] = "/var/tmp/stbflash-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr || !HandToUnprivilegedUser(pattern)) {
        return {};
    }
    return pattern;
}

void RemoveFolder(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

bool HandToUnprivilegedUser(const std::string& path) {
    if (geteuid() != 0) {
        return true;
    }
    const passwd* user = getpwnam(UNPRIVILEGED_USER);
    return user != nullptr && chown(path.c_str(), user->pw_uid, user->pw_gid) == 0;
}

std::string AsUnprivilegedUser() {
    return geteuid() == 0 ? std::string("runuser -u ") + UNPRIVILEGED_USER + " -- " : "";
}

bool BecomeUnprivilegedUser() {
    if (geteuid() != 0) {
        return true;
    }
    const passwd* user = getpwnam(UNPRIVILEGED_USER);
    // The group goes first: after setuid() the process is no longer root, and setgid() to another
    // group would be refused. An unknown user gives false.
    return user != nullptr && setgid(user->pw_gid) == 0 && setuid(user->pw_uid) == 0;
}

}  // namespace stb::test
