// Files on POSIX: stdio with 64-bit offsets for reading, opened without waiting; for replacing, a
// temporary file from mkstemp beside the target, fsync, rename, and a sync of the folder so the
// rename lasts too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "common/file_access.h"

namespace stb {
namespace {

constexpr mode_t NEW_FILE_MODE = 0644;
constexpr const char* TEMP_SUFFIX = ".partXXXXXX";

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates an empty temporary file beside path; its descriptor, or -1 with why.
int CreateTempBeside(const std::string& path, std::string& tempPath, std::string& why) {
    std::vector<char> name(path.begin(), path.end());
    name.insert(name.end(), TEMP_SUFFIX, TEMP_SUFFIX + std::strlen(TEMP_SUFFIX) + 1);
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        why = SystemError("cannot write " + path);
        return -1;
    }
    tempPath = name.data();
    return fd;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t length, const std::string& path,
              std::string& why) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            why = SystemError("cannot write " + path);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be synced costs nothing of the data.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path, std::uint64_t& length, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = SystemError("cannot open " + path);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        ::close(fd);  // read-only: nothing is lost when closing fails
        why = "not a regular file: " + path;
        return nullptr;
    }
    // A regular file's reads never wait; plain blocking reads keep stdio simple.
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE* file =
        flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        why = SystemError("cannot open " + path);
        ::close(fd);
        return nullptr;
    }
    why.clear();
    length = static_cast<std::uint64_t>(status.st_size);
    return file;
}

bool SeekFile(std::FILE* file, std::uint64_t offset) {
    return offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
           fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool CheckReplaceable(const std::string& path, std::string& why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            why = path + ": not a regular file";
            return false;
        }
        if (::access(path.c_str(), W_OK) != 0) {
            why = SystemError(path);
            return false;
        }
    }
    std::string probe;
    const int fd = CreateTempBeside(path, probe, why);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool ReplaceFileContents(const std::string& path, const std::uint8_t* data, std::size_t length,
                         std::string& why) {
    std::string tempPath;
    const int fd = CreateTempBeside(path, tempPath, why);
    if (fd < 0) {
        return false;
    }
    struct stat existing {};
    const mode_t mode =
        ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NEW_FILE_MODE;
    // Errors name the target: the temporary file's own name would say little to a person.
    bool good = WriteAll(fd, data, length, path, why);
    if (good && ::fchmod(fd, mode) != 0) {
        why = SystemError("cannot set the mode of " + path);
        good = false;
    }
    if (good && ::fsync(fd) != 0) {
        why = SystemError("cannot flush " + path);
        good = false;
    }
    if (::close(fd) != 0 && good) {
        why = SystemError("cannot write " + path);
        good = false;
    }
    if (good && std::rename(tempPath.c_str(), path.c_str()) != 0) {
        why = SystemError("cannot replace " + path);
        good = false;
    }
    if (!good) {
        ::unlink(tempPath.c_str());
        return false;
    }
    SyncFolder(FolderOf(path));
    return true;
}

}  // namespace stb
