/*
 * Plays the far end of a serial line for a test, on a thread of its own. Calls such as Expect,
 * Send and Echo only queue closures through Do; Start runs them in order against one PeerIo, which
 * does the timed reads and writes on the master descriptor and logs what it reads. The first step
 * to return false ends the script, but recording goes on until Finish or the destructor sets
 * done_. Queue every step before Start, because steps_ has no lock, and call Received after
 * Finish, because the thread hands over its log as it ends.
 */
#include "tests/support/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "sim/far_end_priority.h"

namespace stb::test {
namespace {

// Milliseconds cut to 32 bits, so the value wraps about every 49.7 days. Use only differences:
// unsigned subtraction stays right across a wrap, as 0x10 - 0xFFFFFFF0 gives 32.
std::uint32_t NowMs() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

PtyPair::PtyPair() {
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&master_, &spareSlave_, name, &raw, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    slavePath_ = name;
    // PeerIo::Read needs read() to return at once on an idle line; a blocking read would hold the
    // thread past its timeout and past done_.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    if (spareSlave_ >= 0) {
        close(spareSlave_);
    }
    if (master_ >= 0) {
        close(master_);
    }
}

// The timeout covers all n bytes together, and what arrived before a time-out stays in out. Even
// with a timeout of 0 one read is tried first.
bool PeerIo::Read(Bytes& out, std::size_t n, std::uint32_t timeoutMs) {
    const std::uint32_t start = NowMs();
    std::size_t got = 0;
    while (got < n) {
        // The clock before the line: a byte that came in time counts even when this thread
        // loses the processor between the two.
        const std::uint32_t elapsed = NowMs() - start;
        std::uint8_t buf[4096];
        // Never takes more than was asked for, so bytes meant for the next step stay in the
        // terminal: n = 5000 asks for at most 4096, then for the rest.
        const std::size_t want = std::min(sizeof buf, n - got);
        const ssize_t r = ::read(fd_, buf, want);
        if (r > 0) {
            out.insert(out.end(), buf, buf + r);
            received_.insert(received_.end(), buf, buf + r);
            got += static_cast<std::size_t>(r);
            continue;
        }
        if (elapsed >= timeoutMs) {
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        // The check above keeps this subtraction from wrapping: at 2990 of 3000 ms it waits 10 ms,
        // otherwise at most 20.
        if (poll(&p, 1, static_cast<int>(std::min<std::uint32_t>(timeoutMs - elapsed, 20))) < 0 &&
            errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Reads single bytes so that each one restarts the quiet period; a larger read would wait for its
// full count.
Bytes PeerIo::ReadUntilQuiet(std::uint32_t quietMs) {
    Bytes out;
    while (true) {
        Bytes piece;
        if (!Read(piece, 1, quietMs)) {
            return out;
        }
        out.insert(out.end(), piece.begin(), piece.end());
    }
}

void PeerIo::Write(const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t w = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (w > 0) {
            sent += static_cast<std::size_t>(w);
        } else {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 20);
        }
    }
}

ScriptedPeer::ScriptedPeer(int masterFd) : fd_(masterFd) {}

// A step under way runs to its end before the join returns. The joinable check covers a peer never
// started or already joined by Finish.
ScriptedPeer::~ScriptedPeer() {
    done_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

ScriptedPeer& ScriptedPeer::Expect(const Bytes& bytes, std::uint32_t timeoutMs) {
    // Captures copies, since the step runs later on the peer's thread, when the caller's arguments
    // may be gone.
    return Do([bytes, timeoutMs](PeerIo& io, std::string& failure) {
        Bytes got;
        if (!io.Read(got, bytes.size(), timeoutMs) || got != bytes) {
            failure = "expected [" + Hex(bytes) + "] got [" + Hex(got) + "]";
            return false;
        }
        return true;
    });
}

ScriptedPeer& ScriptedPeer::Expect(const std::string& text, std::uint32_t timeoutMs) {
    return Expect(ToBytes(text), timeoutMs);
}

ScriptedPeer& ScriptedPeer::Skip(std::size_t n, std::uint32_t timeoutMs) {
    return Do([n, timeoutMs](PeerIo& io, std::string& failure) {
        Bytes got;
        if (!io.Read(got, n, timeoutMs)) {
            failure = "expected " + std::to_string(n) + " bytes, got [" + Hex(got) + "]";
            return false;
        }
        return true;
    });
}

ScriptedPeer& ScriptedPeer::Send(const Bytes& bytes) {
    return Do([bytes](PeerIo& io, std::string&) {
        io.Write(bytes);
        return true;
    });
}

ScriptedPeer& ScriptedPeer::Send(const std::string& text) {
    return Send(ToBytes(text));
}

ScriptedPeer& ScriptedPeer::Pause(std::uint32_t ms) {
    return Do([ms](PeerIo&, std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    });
}

// The timeout applies to each byte anew: 10 bytes at 3000 ms may take nearly 30 s, longer than
// Finish waits by default.
ScriptedPeer& ScriptedPeer::Echo(std::size_t n, std::uint32_t timeoutMs) {
    return Do([n, timeoutMs](PeerIo& io, std::string& failure) {
        for (std::size_t i = 0; i < n; ++i) {
            Bytes got;
            if (!io.Read(got, 1, timeoutMs)) {
                failure = "echo: byte " + std::to_string(i) + " did not arrive";
                return false;
            }
            io.Write(got);
        }
        return true;
    });
}

ScriptedPeer& ScriptedPeer::Do(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

void ScriptedPeer::Start() {
    thread_ = std::thread([this] {
        sim::TakeFarEndPriority();
        PeerIo io(fd_);
        std::string failure;
        for (std::size_t i = 0; i < steps_.size() && !done_; ++i) {
            if (!steps_[i](io, failure)) {
                std::lock_guard lock(mutex_);
                failure_ = "step " + std::to_string(i) + ": " + failure;
                break;
            }
        }
        // Set after failure_ is stored, so Finish finds the reason once it sees this flag.
        scriptEnded_ = true;
        // Keep recording until told to stop, so late bytes of the system are seen too.
        while (!done_) {
            Bytes rest;
            // The short timeout lets the loop notice done_ within about 10 ms; rest is dropped
            // because io keeps its own log.
            io.Read(rest, 1, 10);
        }
        std::lock_guard lock(mutex_);
        received_ = io.received();
    });
}

bool ScriptedPeer::Finish(std::uint32_t timeoutMs, std::uint32_t lingerMs) {
    const std::uint32_t start = NowMs();
    while (!scriptEnded_ && NowMs() - start < timeoutMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!scriptEnded_) {
        std::lock_guard lock(mutex_);
        // A script cut short by done_ records no failure itself, so the time-out is noted here; a
        // step that then fails replaces this text with its own.
        if (failure_.empty()) {
            failure_ = "script did not finish within " + std::to_string(timeoutMs) + " ms";
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
    done_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    return failure_.empty();
}

Bytes ScriptedPeer::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

ScriptedPeer::Step EchoCommand(const std::string& text, std::uint32_t timeoutMs) {
    return [text, timeoutMs](PeerIo& io, std::string& failure) {
        for (char expected : text) {
            Bytes got;
            // Compared as unsigned bytes, because a char may be signed: 0xE9 would be -23, not
            // 233. A wrong character fails the step before it is echoed.
            if (!io.Read(got, 1, timeoutMs) || got[0] != static_cast<std::uint8_t>(expected)) {
                failure = "command \"" + text + "\": got [" + Hex(got) + "]";
                return false;
            }
            io.Write(got);
        }
        return true;
    };
}

}  // namespace stb::test
