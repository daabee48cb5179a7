// Raw host-side bytes for the simulator tests.
#include "tests/sim/host_line.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "common/clock.h"
#include "common/crc32.h"

namespace stb::test {
namespace {

// Starts from all ones and uses what Crc32Update returns without inverting it; frames are built
// and checked with this same sum.
std::uint32_t Crc(const std::uint8_t* p, std::size_t n) {
    return Crc32Update(0xFFFFFFFFu, p, static_cast<int>(n));
}

// Returns a negative descriptor when the device cannot be opened, which isOpen then reports.
int OpenRaw(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        termios t{};
        tcgetattr(fd, &t);
        // Raw mode stops the terminal layer from echoing received bytes back, translating carriage
        // returns or acting on control characters, which would spoil both binary frames and the
        // echo checks.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

}  // namespace

// Reads without a size check: the caller needs at least 4 data bytes here, and 5 for StatusValue.
std::uint32_t HostFrame::Number() const {
    return ReadBe32(data.data());
}
std::uint32_t HostFrame::StatusValue() const {
    return ReadBe32(data.data() + 1);
}

Bytes Be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

std::uint32_t ReadBe32(const std::uint8_t* p) {
    // Widening before the shift matters: a byte of 0x80 or more shifted by 24 as a plain int would
    // not fit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

Bytes FrameBytes(std::uint8_t type, std::uint32_t sequence, std::uint8_t retry, const Bytes& data) {
    Bytes f = {'H', 'E', 'A', 'D', type, 0};
    const Bytes seq = Be32(sequence);
    f.insert(f.end(), seq.begin(), seq.end());
    f.push_back(retry);
    const Bytes len = Be32(static_cast<std::uint32_t>(data.size()));
    f.insert(f.end(), len.begin(), len.end());
    // The header CRC skips the tag and covers 11 bytes: type, blank flag, sequence (4), retry and
    // length (4). With tag and CRC the header is 19 bytes, so 5 data bytes make a 28-byte frame.
    const Bytes headerCrc = Be32(Crc(f.data() + 4, 11));
    f.insert(f.end(), headerCrc.begin(), headerCrc.end());
    f.insert(f.end(), data.begin(), data.end());
    const Bytes dataCrc = Be32(Crc(data.data(), data.size()));
    f.insert(f.end(), dataCrc.begin(), dataCrc.end());
    return f;
}

// fd_ is declared before io_ and so is set first; swapping the members would hand io_ an unset
// descriptor.
HostLine::HostLine(const std::string& device) : fd_(OpenRaw(device)), io_(fd_) {}

HostLine::~HostLine() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Bytes HostLine::ReadFor(std::uint32_t ms) {
    Bytes out;
    // SIZE_MAX bytes never arrive, so the read runs out its time and its false result is expected.
    Read(out, SIZE_MAX, ms);
    return out;
}

// The next character waits for the echo of the one before, and the time-out applies to each
// character, not to the whole text. A wrong byte ends the call at once.
bool HostLine::SendEchoed(const std::string& text, std::uint32_t timeoutMs) {
    for (char c : text) {
        Write({static_cast<std::uint8_t>(c)});
        Bytes echo;
        if (!Read(echo, 1, timeoutMs) || echo[0] != static_cast<std::uint8_t>(c)) {
            return false;
        }
    }
    return true;
}

Bytes HostLine::Handshake() {
    Bytes reply;
    if (!SendEchoed("comtest 18\r")) {
        return reply;
    }
    Write(ToBytes(BANNER));
    Read(reply, 18, 1000);
    return reply;
}

// Time is checked only between attempts, so one handshake is made even for 0 ms and the last may
// run past the limit.
Bytes HostLine::HandshakeWithin(std::uint32_t ms) {
    const std::uint32_t start = TickCount();
    Bytes reply = Handshake();
    while (reply.size() < 18 && TicksSince(start) < ms) {
        reply = Handshake();
    }
    return reply;
}

// SendFrame uses these values as they are, but SendCommand counts on first: after SetSequence(7,
// 2) it sends sequence 8 with retry 0.
void HostLine::SetSequence(std::uint32_t sequence, std::uint8_t retry) {
    sequence_ = sequence;
    retry_ = retry;
}

// Frames sent after the command keep its sequence number until the next command.
void HostLine::SendCommand(const std::string& text) {
    ++sequence_;
    retry_ = 0;
    SendFrame(T_COMMAND, ToBytes(text));
}

void HostLine::SendFrame(std::uint8_t type, const Bytes& data) {
    Write(FrameBytes(type, sequence_, retry_, data));
}

// timeoutMs bounds only the search for the tag; header and body have their own limits. A bad
// header CRC gives false, while a bad data CRC still gives true with dataCrcOk cleared, so callers
// must look at it.
bool HostLine::ReceiveFrame(HostFrame& frame, std::uint32_t timeoutMs) {
    const std::uint32_t start = TickCount();
    const std::uint8_t tag[4] = {'H', 'E', 'A', 'D'};
    std::size_t matched = 0;
    while (matched < 4) {
        const std::uint32_t elapsed = TicksSince(start);
        Bytes b;
        if (elapsed >= timeoutMs || !Read(b, 1, timeoutMs - elapsed)) {
            return false;
        }
        // A mismatching 'H' may itself open the tag, so "HEHEAD" is still found.
        matched = b[0] == tag[matched] ? matched + 1 : (b[0] == 'H' ? 1 : 0);
    }
    Bytes h;
    if (!Read(h, 15, 500) || Crc(h.data(), 11) != ReadBe32(h.data() + 11)) {
        return false;
    }
    frame.type = h[0];
    frame.blank = h[1];
    frame.sequence = ReadBe32(h.data() + 2);
    frame.retry = h[6];
    frame.length = ReadBe32(h.data() + 7);
    // A blank data frame announces the full length but carries only its 4-byte number.
    const std::size_t sent = (frame.type == T_DATA && frame.blank != 0) ? 4 : frame.length;
    if (sent > 2048) {
        return false;
    }
    Bytes body;
    if (!Read(body, sent + 4, 1000)) {
        return false;
    }
    frame.data.assign(body.begin(), body.begin() + static_cast<long>(sent));
    frame.dataCrcOk = Crc(frame.data.data(), sent) == ReadBe32(body.data() + sent);
    return true;
}

bool HostLine::Execute(const std::string& text, std::uint8_t& status, std::uint32_t& value) {
    SendCommand(text);
    HostFrame reply;
    // The sequence check keeps a late answer to an earlier command from passing as this one's. On
    // failure status and value stay untouched.
    if (!ReceiveFrame(reply) || reply.type != T_STATUS || reply.data.size() != 5 ||
        !reply.dataCrcOk || reply.sequence != sequence_) {
        return false;
    }
    status = reply.Status();
    value = reply.StatusValue();
    return true;
}

}  // namespace stb::test
