// The simulator folder on POSIX: registration files "<pid>-<device name>.stbsim" holding
// "key=value" lines (pid, device, link, generation), written beside and renamed into place so a
// reader never sees half of one, and the device links placed in the folder by in-process
// simulators.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "link/simulator_registry.h"

namespace stb {
namespace {

namespace fs = std::filesystem;

constexpr char REGISTRATION_SUFFIX[] = ".stbsim";
constexpr std::uintmax_t MAX_REGISTRATION_BYTES = 4096;  // a bigger file is not ours

struct Registration {
    long pid = 0;
    std::string device;
    std::string link;
    std::string generation;
};

// Keys may come in any order, unknown ones are ignored and the last of a repeated key wins. A
// missing key reads as empty, which is fatal for pid and device but allowed for link and
// generation. On false, out may already be partly filled.
bool ReadRegistration(const fs::path& path, Registration& out) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > MAX_REGISTRATION_BYTES) {
        return false;
    }
    std::ifstream in(path);
    std::map<std::string, std::string> fields;
    for (std::string line; std::getline(in, line);) {
        // Split at the first '=', so a value may hold more of them: "link=/tmp/a=b" gives
        // "/tmp/a=b".
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            fields[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    char* end = nullptr;
    out.pid = std::strtol(fields["pid"].c_str(), &end, 10);
    out.device = fields["device"];
    out.link = fields["link"];
    out.generation = fields["generation"];
    // The whole pid value must be a number: "12x" stops at the x and is refused, and an empty
    // value gives 0, refused as well.
    return out.pid > 0 && end != nullptr && *end == '\0' && !out.device.empty();
}

bool ProcessAlive(long pid) {
    // Signal 0 delivers nothing and only tests that the process exists; EPERM means it does, but
    // under a user we may not signal.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool IsCharacterDevice(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a character device passes too.
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The canonical path a link or device leads to, or empty when it leads nowhere.
std::string Resolved(const fs::path& path) {
    std::error_code ec;
    const fs::path target = fs::canonical(path, ec);
    return ec ? std::string() : target.string();
}

PortInfo SimulatorPort(const std::string& open, const std::string& device,
                       const std::string& generation) {
    PortInfo info;
    info.device = open;
    info.simulated = true;
    // With generation "echo" and a link opened for /dev/pts/3: "simulated echo receiver on
    // /dev/pts/3". Opened by the device itself, the "on" part is dropped.
    info.description = "simulated " + (generation.empty() ? std::string() : generation + " ") +
                       "receiver" + (open == device ? std::string() : " on " + device);
    return info;
}

}  // namespace

// Writer and reader both take the folder from here, so they meet only if they see the same
// XDG_RUNTIME_DIR; without a usable one, the user id keeps users apart.
std::string SimulatorLinkFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        struct stat st {};
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
            return std::string(runtime) + "/stbsim";
        }
    }
    return "/tmp/stbsim-" + std::to_string(getuid());
}

SimulatorRegistration::SimulatorRegistration(const std::string& device, const std::string& link,
                                             const std::string& generation) {
    for (const std::string* value : {&device, &link, &generation}) {
        if (value->find('\n') != std::string::npos) {
            error_ = "a line break in " + *value;
            return;
        }
    }
    // A relative link is the simulator's own folder's: readers elsewhere need its whole path.
    std::error_code ec;
    const std::string linkPath =
        link.empty() ? link : fs::absolute(link, ec).lexically_normal().string();
    if (ec) {
        error_ = "cannot make " + link + " a whole path: " + ec.message();
        return;
    }
    const fs::path folder = SimulatorLinkFolder();
    if (fs::create_directories(folder, ec)) {
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    const std::string name =
        std::to_string(getpid()) + "-" + fs::path(device).filename().string() + REGISTRATION_SUFFIX;
    const fs::path path = folder / name;
    const fs::path part = folder / ("." + name + ".part");
    {
        std::ofstream out(part, std::ios::trunc);
        out << "pid=" << getpid() << "\ndevice=" << device << "\nlink=" << linkPath
            << "\ngeneration=" << generation << "\n";
        out.flush();
        if (!out) {
            error_ = "cannot write " + part.string() + ": " + std::strerror(errno);
            fs::remove(part, ec);
            return;
        }
    }
    fs::rename(part, path, ec);
    if (ec) {
        error_ = "cannot register in " + folder.string() + ": " + ec.message();
        fs::remove(part, ec);
        return;
    }
    path_ = path.string();
}

SimulatorRegistration::~SimulatorRegistration() {
    if (!path_.empty()) {
        std::error_code ec;
        fs::remove(path_, ec);
    }
}

std::vector<PortInfo> RunningSimulators() {
    std::vector<PortInfo> ports;
    std::set<std::string> registeredDevices;
    // Links are kept for a second pass, because directory order is arbitrary and a link may turn
    // up before the registration that covers its device.
    std::vector<fs::path> links;
    std::error_code ec;
    // A folder that cannot be opened, such as one not created yet, yields an empty list.
    for (const auto& entry : fs::directory_iterator(SimulatorLinkFolder(), ec)) {
        std::error_code entryError;
        if (entry.is_symlink(entryError)) {
            links.push_back(entry.path());
            continue;
        }
        Registration r;
        if (entry.path().extension() != REGISTRATION_SUFFIX || !entry.is_regular_file(entryError) ||
            !ReadRegistration(entry.path(), r) || !ProcessAlive(r.pid) ||
            !IsCharacterDevice(r.device)) {
            continue;  // not a registration, or one a simulator left behind when it was killed
        }
        const std::string device = Resolved(r.device);
        // Both sides are canonical paths, so different spellings of one device match. A link since
        // removed or pointed elsewhere fails here, and the port is listed by its device instead.
        const bool linkLeadsThere = !r.link.empty() && Resolved(r.link) == device;
        ports.push_back(SimulatorPort(linkLeadsThere ? r.link : r.device, r.device, r.generation));
        registeredDevices.insert(device);
    }
    for (const fs::path& link : links) {
        const std::string device = Resolved(link);
        if (device.empty() || registeredDevices.count(device) > 0) {
            continue;  // dangling, or the link of a registered simulator, listed above
        }
        ports.push_back(SimulatorPort(link.string(), device, ""));
    }
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.device < b.device; });
    return ports;
}

}  // namespace stb
