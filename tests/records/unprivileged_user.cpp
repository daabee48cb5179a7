// The unprivileged user by name, through getpwnam, runuser and setuid.
#include "tests/records/unprivileged_user.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

namespace stb::test {

std::string MakeUnprivilegedFolder() {
    // mkdtemp writes the real name over the six X's, so this must be a writable array; it is also
    // what gets returned.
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
    // Changes path alone, not what lies in it: files root adds to the folder later still belong to
    // root.
    return user != nullptr && chown(path.c_str(), user->pw_uid, user->pw_gid) == 0;
}

std::string RunnableCopy(const std::string& program, const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path copy = fs::path(folder) / fs::path(program).filename();
    std::error_code ec;
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        // The copy belongs to whoever runs the tests, so under root the other user reaches it
        // through the bits for others (mode 0755).
        fs::permissions(copy,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        ec);
    }
    return ec ? std::string() : copy.string();
}

std::string AsUnprivilegedUser() {
    // The trailing space lets a command follow directly, and "--" ends runuser's own options, so
    // the command's flags stay its own.
    return geteuid() == 0 ? std::string("runuser -u ") + UNPRIVILEGED_USER + " -- " : "";
}

bool BecomeUnprivilegedUser() {
    if (geteuid() != 0) {
        return true;
    }
    const passwd* user = getpwnam(UNPRIVILEGED_USER);
    // The group goes first: once setuid has given up root, setgid would be refused.
    return user != nullptr && setgid(user->pw_gid) == 0 && setuid(user->pw_uid) == 0;
}

}  // namespace stb::test
