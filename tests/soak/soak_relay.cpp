// Copies bytes both ways between the system's pseudo-terminal and the receiver's, holding what
// a side cannot take yet, and carries out the one cut of the line.
#include "tests/soak/soak_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace stb::soak {
namespace {

// Bounds how long an idle relay thread takes to notice stop_, since poll() returns after this at
// the latest.
constexpr int POLL_SLICE_MS = 5;
constexpr std::size_t READ_CHUNK = 4096;

std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Writes what the side takes now; the rest stays queued.
void Flush(int fd, std::deque<std::uint8_t>& queue) {
    // A closed side (fd -1) writes nothing and leaves its queue as it is.
    while (fd >= 0 && !queue.empty()) {
        std::uint8_t chunk[READ_CHUNK];
        const std::size_t n = std::min(queue.size(), sizeof chunk);
        std::copy_n(queue.begin(), n, chunk);
        const ssize_t written = write(fd, chunk, n);
        if (written <= 0) {
            return;
        }
        // Only what was written leaves the queue: of 5000 queued bytes, a write that takes 1000 of
        // the first 4096 leaves 4000, and the next pass goes on from there.
        queue.erase(queue.begin(), queue.begin() + written);
    }
}

}  // namespace

SoakRelay::SoakRelay(std::string receiverDevice, LineCut cut, std::uint32_t cutAfterMs,
                     std::uint32_t seed)
    : receiverDevice_(std::move(receiverDevice)), cut_(cut), cutAfterMs_(cutAfterMs), seed_(seed) {}

SoakRelay::~SoakRelay() {
    // The thread must be joined first, because Run() still uses the descriptors closed below.
    Stop();
    CloseHostSide();
    if (receiver_ >= 0) {
        close(receiver_);
    }
}

std::string SoakRelay::Open() {
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&master_, &spareSlave_, name, &raw, nullptr) != 0) {
        return std::string("openpty: ") + std::strerror(errno);
    }
    // Run() reads without looking at what poll() reported, so a blocking master would stall both
    // directions.
    SetNonBlocking(master_);
    devicePath_ = name;
    receiver_ = open(receiverDevice_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (receiver_ < 0) {
        return "cannot open " + receiverDevice_ + ": " + std::strerror(errno);
    }
    tcsetattr(receiver_, TCSANOW, &raw);
    return "";
}

void SoakRelay::Start() {
    // Set before the thread exists, so FromReceiver() can read it there without a lock.
    startMs_ = NowMs();
    thread_ = std::thread([this] { Run(); });
}

void SoakRelay::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Runs on the relay thread at a cut and again from the destructor after the join; the -1 marks
// keep a descriptor from being closed twice.
void SoakRelay::CloseHostSide() {
    if (spareSlave_ >= 0) {
        close(spareSlave_);
        spareSlave_ = -1;
    }
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
}

void SoakRelay::FromReceiver(const std::uint8_t* bytes, std::size_t count) {
    // Checked only when bytes arrive, so the cut falls on a reply and not on an idle line.
    const bool due = cut_ != LineCut::None && NowMs() - startMs_ >= cutAfterMs_;
    if (cutDone_ || due) {
        if (cut_ == LineCut::CloseMidReply && !cutDone_) {
            // Part of the reply goes out, then the line is gone.
            std::mt19937 random(seed_);
            // At least one byte is lost: 10 bytes keep 0 to 9, a single byte keeps none.
            const std::size_t kept = count > 1 ? random() % count : 0;
            toHost_.insert(toHost_.end(), bytes, bytes + kept);
            Flush(master_, toHost_);
            CloseHostSide();
        }
        cutDone_ = true;
        return;  // a silent receiver's bytes never arrive
    }
    toHost_.insert(toHost_.end(), bytes, bytes + count);
}

void SoakRelay::Run() {
    std::uint8_t chunk[READ_CHUNK];
    while (!stop_) {
        // After a close master_ is -1, an entry poll() skips.
        pollfd fds[2] = {{master_, POLLIN, 0}, {receiver_, POLLIN, 0}};
        if (!toHost_.empty()) {
            // Asked for only with bytes queued; a writable idle side would otherwise end each
            // poll() at once and spin the loop.
            fds[0].events |= POLLOUT;
        }
        if (!toReceiver_.empty()) {
            fds[1].events |= POLLOUT;
        }
        poll(fds, 2, POLL_SLICE_MS);
        if (master_ >= 0) {
            const ssize_t n = read(master_, chunk, sizeof chunk);
            // Once silent, the host's bytes are still read but dropped, so its writes do not back
            // up.
            if (n > 0 && !(cutDone_ && cut_ == LineCut::GoSilent)) {
                toReceiver_.insert(toReceiver_.end(), chunk, chunk + n);
            }
        }
        const ssize_t n = read(receiver_, chunk, sizeof chunk);
        if (n > 0) {
            FromReceiver(chunk, static_cast<std::size_t>(n));
        }
        Flush(master_, toHost_);
        Flush(receiver_, toReceiver_);
    }
}

}  // namespace stb::soak
