// The port object on POSIX: termios for the line settings, FIONREAD for the queue, non-blocking
// reads and writes bounded by poll(). A pseudo-terminal has no modem lines; the open tolerates
// that here, and no caller has to know.
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/clock.h"
#include "link/line_settings_posix.h"
#include "link/line_trace.h"
#include "link/serial_port.h"

namespace stb {

struct SerialPort::Platform {
    int fd = -1;
    bool lost = false;
    std::atomic<bool> aborted{false};
    // Readable from an abort on: the waits watch it beside the line, so no wait is sliced.
    int abortFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;
    ~Platform() {
        if (abortFd >= 0) {
            ::close(abortFd);
        }
    }
};

namespace {

// A write that waits for room is cut into slices this long so that an abort from another thread
// is seen quickly.
constexpr std::uint32_t WRITE_SLICE_MS = 20;
constexpr long NS_PER_US = 1000;
constexpr std::uint64_t US_PER_S = 1000000;

bool HungUp(const pollfd& p) {
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Unix98 pseudo-terminal slaves have majors 136 to 143.
bool IsPseudoTerminal(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
           major(st.st_rdev) <= 143;
}

// A call's answer in the trace: "ok", or the errno it failed with by name. The caller takes
// errno before the trace is written, which may change it.
std::string Answer(int result, int error) {
    return result == 0 ? "ok" : "failed: " + SystemErrorName(static_cast<unsigned long>(error));
}

bool IsDeviceGone(int error) {
    return error == EIO || error == ENODEV || error == ENXIO;
}

// Names a group only where joining it would help: the group may read and write the device, and
// it is not root's. Otherwise only the owner may open it, and a udev rule can give it to dialout.
std::string PermissionHint(const std::string& device) {
    struct stat st {};
    std::string hint = "permission denied on " + device;
    if (stat(device.c_str(), &st) != 0) {
        return hint;
    }
    const group* g = getgrgid(st.st_gid);
    const bool groupMay = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (g != nullptr && groupMay && st.st_gid != 0) {
        const std::string name = g->gr_name;
        return hint + "; add your user to the group '" + name +
               "' that owns the device (sudo usermod -aG " + name + " $USER), then log in again";
    }
    const passwd* owner = getpwuid(st.st_uid);
    const std::string ownerName = owner != nullptr ? owner->pw_name : std::to_string(st.st_uid);
    char resolved[PATH_MAX] = {};
    const char* kernelName = realpath(device.c_str(), resolved) != nullptr
                                 ? std::strrchr(resolved, '/') + 1
                                 : device.c_str();
    return hint + "; only its owner (" + ownerName +
           ") may open it: a udev rule gives it to the group 'dialout', e.g. SUBSYSTEM==\"tty\", "
           "KERNEL==\"" +
           kernelName +
           "\", GROUP=\"dialout\", MODE=\"0660\" in /etc/udev/rules.d/70-serial.rules (then sudo "
           "udevadm trigger), and sudo usermod -aG dialout $USER adds you to that group; then log "
           "in again";
}

// USB serial adapters hold a short reply back for their latency timer (16 ms on common ones)
// unless the driver is asked for low latency: some 15 % of every 100 ms block of this
// stop-and-wait protocol. A driver that has no such setting refuses (a pseudo-terminal does),
// and the line works as before.
void RequestLowLatency(int fd) {
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0 && (serial.flags & ASYNC_LOW_LATENCY) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        ioctl(fd, TIOCSSERIAL, &serial);
    }
}

}  // namespace

SerialPort::SerialPort() : platform_(std::make_unique<Platform>()) {}

SerialPort::~SerialPort() {
    Close();
}

bool SerialPort::IsOpen() const {
    return platform_->fd >= 0;
}

bool SerialPort::DeviceLost() const {
    return platform_->lost;
}

void SerialPort::Abort() {
    platform_->aborted = true;
    const std::uint64_t one = 1;
    (void)!::write(platform_->abortFd, &one, sizeof one);
}

bool SerialPort::LineDown() const {
    return platform_->lost || platform_->aborted;
}

bool SerialPort::OpenDevice(const std::string& device, std::uint32_t baud, Parity parity,
                            int stopBits) {
    Close();
    TraceOpening(device);  // trace point
    lastOpenError_.clear();
    bytesWritten_ = 0;
    bytesRead_ = 0;
    speed_t speed{};
    if (!BaudRateCode(baud, speed)) {
        lastOpenError_ = "baud rate " + std::to_string(baud) + " is not supported";
        return false;
    }
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        TraceNote("open: " + Answer(fd, error));  // trace point
        lastOpenError_ =
            error == EACCES ? PermissionHint(device) : device + ": " + std::strerror(error);
        return false;
    }
    auto fail = [&](const std::string& why) {
        ::close(fd);
        lastOpenError_ = device + ": " + why;
        return false;
    };
    if (!isatty(fd)) {
        return fail("not a serial device");
    }
    // flock refuses a second program even where TIOCEXCL does not (it does not bind root).
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return fail(errno == EWOULDBLOCK ? "in use by another program" : std::strerror(errno));
    }
    ioctl(fd, TIOCEXCL);
    termios tio{};
    const int got = tcgetattr(fd, &tio);
    const int getError = errno;
    TraceNote("tcgetattr: " + Answer(got, getError) + "; " +
              DescribeLineSettings(tio));  // trace point
    if (got != 0) {
        return fail(std::string("cannot read line settings: ") + std::strerror(getError));
    }
    std::string why;
    if (!BuildLineSettings(tio, speed, parity, stopBits, why)) {
        return fail(why);
    }
    // Trace point: each setting tried, with the answer.
    const auto setSettings = [&] {
        const int set = tcsetattr(fd, TCSANOW, &tio);
        const int error = errno;
        TraceNote("tcsetattr(TCSANOW, " + DescribeLineSettings(tio) + "): " + Answer(set, error));
        errno = error;
        return set;
    };
    if (setSettings() != 0) {
        // A pseudo-terminal has no parity generator: it drops PARENB, and refuses it once the
        // rest of the settings are already in place. Parity is meaningless there anyway.
        const int error = errno;
        tio.c_cflag &= ~static_cast<tcflag_t>(PARENB);
        if (error != EINVAL || !IsPseudoTerminal(fd) || setSettings() != 0) {
            return fail(std::string("line settings refused: ") + std::strerror(error));
        }
    }
    // Linux raises DTR and RTS on open; the boot loader wants both held off. A pseudo-terminal
    // has no modem lines and refuses the call, which is harmless.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &lines);
    RequestLowLatency(fd);
    platform_->fd = fd;
    platform_->lost = false;
    platform_->aborted = false;
    std::uint64_t aborts = 0;
    (void)!::read(platform_->abortFd, &aborts, sizeof aborts);  // an abort ends with the open
    baud_ = baud;
    return true;
}

bool SerialPort::Close() {
    if (platform_->fd >= 0) {
        TraceNote("close");  // trace point
        // The exclusive flag belongs to the terminal, not to this descriptor: drop it so the
        // next open, ours or another program's, is not refused.
        ioctl(platform_->fd, TIOCNXCL);
        ::close(platform_->fd);
    }
    platform_->fd = -1;
    platform_->lost = false;
    return true;
}

int SerialPort::Write(const std::uint8_t* buffer, int count) {
    if (platform_->fd < 0 || platform_->lost || platform_->aborted || count <= 0) {
        return 0;
    }
    const std::uint32_t limit = static_cast<std::uint32_t>(count) + WRITE_SLACK_MS;
    const std::uint32_t start = TickCount();
    int written = 0;
    while (written < count) {
        const ssize_t n =
            ::write(platform_->fd, buffer + written, static_cast<std::size_t>(count - written));
        if (n > 0) {
            TraceBytes(LineTrace::Direction::Out, buffer + written, static_cast<int>(n));
            written += static_cast<int>(n);
            bytesWritten_ += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            platform_->lost = IsDeviceGone(errno);
            return written;
        }
        const std::uint32_t elapsed = TicksSince(start);
        if (elapsed >= limit) {
            return written;
        }
        if (platform_->aborted) {
            return written;
        }
        pollfd p{platform_->fd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(std::min(limit - elapsed, WRITE_SLICE_MS)));
    }
    return written;
}

int SerialPort::BytesWaiting() {
    if (platform_->fd < 0) {
        return 0;
    }
    int queued = 0;
    if (ioctl(platform_->fd, FIONREAD, &queued) != 0) {
        platform_->lost = platform_->lost || IsDeviceGone(errno);
        return 0;
    }
    return queued;
}

int SerialPort::Read(std::uint8_t* buffer, int count) {
    if (platform_->fd < 0 || platform_->aborted || count <= 0) {
        return 0;
    }
    const int queued = BytesWaiting();
    if (queued <= 0) {
        return 0;
    }
    const ssize_t n =
        ::read(platform_->fd, buffer, static_cast<std::size_t>(std::min(queued, count)));
    if (n < 0) {
        platform_->lost = platform_->lost || IsDeviceGone(errno);
        return 0;
    }
    if (n == 0) {
        // End of file on a terminal that had bytes queued: it was hung up, and the hang-up
        // discarded them.
        platform_->lost = true;
    }
    TraceBytes(LineTrace::Direction::In, buffer, static_cast<int>(n));
    bytesRead_ += static_cast<std::uint64_t>(n);
    return static_cast<int>(n);
}

// The line's fd and the abort's, watched together: what the waits have in common. A hang-up
// with nothing queued means the far end has gone: nothing will come, and every later poll
// would return at once.
void SerialPort::WaitForData(std::uint32_t ms) {
    Platform& p = *platform_;
    if (p.fd < 0) {
        SleepMs(ms);
        return;
    }
    pollfd fds[2] = {{p.fd, POLLIN, 0}, {p.abortFd, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(ms)) > 0 && HungUp(fds[0]) && BytesWaiting() == 0) {
        p.lost = true;
    }
}

void SerialPort::PauseUs(std::uint64_t us) {
    Platform& p = *platform_;
    if (p.fd < 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        return;
    }
    // The line is watched for a hang-up only: its queued bytes would end the wait at once.
    pollfd fds[2] = {{p.fd, 0, 0}, {p.abortFd, POLLIN, 0}};
    const timespec span{static_cast<time_t>(us / US_PER_S),
                        static_cast<long>(us % US_PER_S) * NS_PER_US};
    if (ppoll(fds, 2, &span, nullptr) > 0 && HungUp(fds[0])) {
        p.lost = true;
    }
}

bool SerialPort::PurgeOutput() {
    return platform_->fd >= 0 && tcflush(platform_->fd, TCOFLUSH) == 0;
}

bool SerialPort::PurgeInput() {
    return platform_->fd >= 0 && tcflush(platform_->fd, TCIFLUSH) == 0;
}

}  // namespace stb
