// Paced, faulty, traced byte transport over the pseudo-terminal master.
#include "sim/sim_line.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace stb::sim {
namespace {

// Carries bytes between the pseudo-terminal and the receiver logic at the speed of a real line.
// Inward, FillFromPty stamps each byte with the time it is due, and Read hands it over no earlier,
// applying receive faults on the way. Outward, Send applies faults to a copy, then WritePaced
// spreads the bytes over time and WriteAll gets them into the terminal. Each direction keeps the
// time its line falls free, and a set stop flag ends reads and writes early.
constexpr int BITS_PER_BYTE = 11;            // start, 8 data, even parity, stop
constexpr std::uint32_t POLL_SLICE_MS = 10;  // how often a waiting read looks at the stop flag
constexpr std::size_t READ_CHUNK_BYTES = 4096;
constexpr std::size_t PACE_SLICE_BYTES = 8;  // bytes written together on a paced line
constexpr std::uint32_t WRITE_STALL_MS =
    2000;  // a host that reads nothing for this long loses output

}  // namespace

SimLine::SimLine(int masterFd, std::uint32_t paceBaud, FaultInjector& faults, SimTrace& trace,
                 const std::atomic<bool>& stop)
    : fd_(masterFd), faults_(faults), trace_(trace), stop_(stop) {
    // At paceBaud 0 byteTime_ stays zero, which the other methods take as unpaced. At 115200 baud
    // it is 11 / 115200 s, about 95 microseconds.
    if (paceBaud > 0) {
        byteTime_ = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(BITS_PER_BYTE) / paceBaud));
    }
}

bool SimLine::FaultsActive() const {
    return faults_.settings().Any() && (!handshakePhase_ || faults_.settings().inHandshake);
}

// Moves what the terminal holds, up to one chunk, into input_. True means that bytes were queued,
// not that any is due yet.
bool SimLine::FillFromPty(std::uint32_t waitMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(waitMs)) <= 0 || (p.revents & POLLIN) == 0) {
        if (p.revents & (POLLHUP | POLLERR)) {
            // No slave is open (cannot happen while the spare is held); do not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        }
        return false;
    }
    std::uint8_t buffer[READ_CHUNK_BYTES];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
        return false;
    }
    trace_.Bytes("RX", buffer, static_cast<std::size_t>(n));
    const auto now = Clock::now();
    // An idle line starts again from now; a busy one continues after its last byte. At 10 ms a
    // byte, three bytes read at 0 ms are due at 10, 20 and 30 ms, and one read at 15 ms is due at
    // 40 ms.
    if (rxFreeAt_ < now) {
        rxFreeAt_ = now;
    }
    for (ssize_t i = 0; i < n; ++i) {
        rxFreeAt_ += byteTime_;
        input_.push_back({buffer[i], byteTime_.count() > 0 ? rxFreeAt_ : now});
    }
    return true;
}

bool SimLine::Read(std::uint8_t& byte, std::uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (stop_.load()) {
            return false;
        }
        // Bytes put back skip pacing and faults, having passed both when first read. The last one
        // put back comes out first.
        if (!pushedBack_.empty()) {
            byte = pushedBack_.back();
            pushedBack_.pop_back();
            return true;
        }
        const auto now = Clock::now();
        if (!input_.empty()) {
            const Arrival next = input_.front();
            if (next.at > now) {
                // The byte is still on the line when time runs out: it stays queued for a later
                // Read.
                if (next.at > deadline) {
                    std::this_thread::sleep_until(deadline);
                    return false;
                }
                std::this_thread::sleep_until(next.at);
                continue;
            }
            input_.pop_front();
            byte = next.byte;
            if (FaultsActive()) {
                const std::uint8_t original = byte;
                // A dropped byte is used up and the wait goes on under the same deadline, so the
                // caller sees a later byte or a time-out.
                if (!faults_.ApplyToReceived(byte)) {
                    trace_.Line("FAULT", "rx byte dropped");
                    continue;
                }
                if (byte != original) {
                    trace_.Line("FAULT", "rx byte corrupted");
                }
            }
            return true;
        }
        if (now >= deadline) {
            // The terminal is looked at before the clock gives up: bytes that came in time count
            // even when this thread is woken late, as on a loaded host.
            if (FillFromPty(0)) {
                continue;
            }
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The cast rounds down, so 0.4 ms left would give a poll of 0 and a busy loop; adding 1
        // prevents that.
        FillFromPty(
            std::min<std::uint32_t>(static_cast<std::uint32_t>(left.count()) + 1, POLL_SLICE_MS));
    }
}

bool SimLine::ReadBlock(std::uint8_t* out, std::size_t count, std::uint32_t firstMs,
                        std::uint32_t gapMs) {
    // On a time-out the bytes already stored in out stay consumed; they are not put back.
    for (std::size_t i = 0; i < count; ++i) {
        if (!Read(out[i], i == 0 ? firstMs : gapMs)) {
            return false;
        }
    }
    return true;
}

void SimLine::Unread(std::uint8_t byte) {
    pushedBack_.push_back(byte);
}

void SimLine::DiscardInput() {
    pushedBack_.clear();
    input_.clear();
    // Emptying the terminal still advances rxFreeAt_, so on a paced line the discarded bytes keep
    // their line time and later ones fall due after them.
    while (FillFromPty(0)) {
        input_.clear();
    }
}

void SimLine::Send(const std::vector<std::uint8_t>& bytes, bool isReply) {
    std::vector<std::uint8_t> out = bytes;
    if (FaultsActive()) {
        const auto fate = faults_.ApplyToSent(out, isReply);
        if (fate.dropped) {
            trace_.Line("FAULT", "reply dropped (" + std::to_string(bytes.size()) + " bytes)");
            return;
        }
        if (fate.corruptedAt >= 0) {
            trace_.Line("FAULT", "reply byte " + std::to_string(fate.corruptedAt) + " corrupted");
        }
        if (out.size() != bytes.size()) {
            trace_.Line("FAULT", std::to_string(bytes.size() - out.size()) + " bytes dropped");
        }
        if (fate.delayMs > 0) {
            trace_.Line("FAULT", "reply delayed " + std::to_string(fate.delayMs) + " ms");
            const auto until = Clock::now() + std::chrono::milliseconds(fate.delayMs);
            // Waits in short slices so that a long delay does not hold up a stop.
            while (!stop_.load() && Clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(POLL_SLICE_MS));
            }
        }
    }
    if (out.empty()) {
        return;
    }
    trace_.Bytes("TX", out.data(), out.size());
    WritePaced(out.data(), out.size());
}

void SimLine::WritePaced(const std::uint8_t* bytes, std::size_t count) {
    if (byteTime_.count() == 0) {
        WriteAll(bytes, count);
        return;
    }
    // Idle time earns no credit: without this, bytes sent after a pause would go out faster than
    // the baud rate until the clock caught up.
    if (txFreeAt_ < Clock::now()) {
        txFreeAt_ = Clock::now();
    }
    for (std::size_t done = 0; done < count && !stop_.load();) {
        // Twenty bytes go out as 8, 8 and 4, each slice after its own line time.
        const std::size_t n = std::min(PACE_SLICE_BYTES, count - done);
        // A byte reaches the host once its last bit is on the line.
        txFreeAt_ += byteTime_ * static_cast<int>(n);
        std::this_thread::sleep_until(txFreeAt_);
        WriteAll(bytes + done, n);
        done += n;
    }
}

void SimLine::WriteAll(const std::uint8_t* bytes, std::size_t count) {
    auto lastProgress = Clock::now();
    while (count > 0 && !stop_.load()) {
        const ssize_t n = ::write(fd_, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
            lastProgress = Clock::now();
            continue;
        }
        // A full terminal buffer or an interrupted call is tried again; another error ends the
        // write with the rest unsent.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        }
        // Measured from the last successful write, so a slow host that keeps reading is not cut
        // off.
        if (Clock::now() - lastProgress > std::chrono::milliseconds(WRITE_STALL_MS)) {
            trace_.Line("NOTE", "host reads nothing; " + std::to_string(count) + " bytes lost");
            return;
        }
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(POLL_SLICE_MS));
    }
}

}  // namespace stb::sim
