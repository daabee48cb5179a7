// The port's platform-free half: opening by port number, the purge of both queues, and the
// timed reads with their rules (the queue looked at before the clock, the line-down end, the
// pauses a reply on its way needs). The echoed write of the older boot loader lives here too,
// since it is only writes and timed reads.
#include "link/serial_port.h"

#include <algorithm>

#include "common/clock.h"
#include "link/port_list.h"

namespace stb {
namespace {

constexpr std::uint64_t US_PER_MS = 1000;
constexpr std::uint64_t US_PER_S = 1000000;
// Start, 8 data, parity and stop bits of the job's line; other settings only send faster.
constexpr std::uint64_t LINE_BITS_PER_BYTE = 11;
// The longest pause while a reply has stalled half-way; a far end that goes on is then seen
// within this.
constexpr std::uint64_t STALLED_PAUSE_US = 16 * US_PER_MS;

// How long count bytes take on the line at baud.
std::uint64_t WireTimeUs(int count, std::uint32_t baud) {
    return static_cast<std::uint64_t>(std::max(count, 0)) * LINE_BITS_PER_BYTE * US_PER_S /
           std::max<std::uint32_t>(baud, 1);
}

}  // namespace

bool SerialPort::Open(int portNumber, std::uint32_t baud, Parity parity, int stopBits) {
    const std::string device = DeviceForPortNumber(portNumber);
    if (device.empty()) {
        Close();
        lastOpenError_ = "no serial port number " + std::to_string(portNumber);
        return false;
    }
    return OpenDevice(device, baud, parity, stopBits);
}

bool SerialPort::Purge() {
    return PurgeInput() || PurgeOutput();
}

bool SerialPort::ReadExact(std::uint8_t* buffer, int count, std::uint32_t timeoutMs) {
    const std::uint32_t start = TickCount();
    if (timeoutMs == 0) {
        return count <= 0;  // a time-out of 0 never reads
    }
    int seen = 0;
    std::uint64_t pauseUs = 0;
    while (true) {
        // The clock is read before the queue is looked at: bytes that came in time count even
        // when this thread is woken late, or loses the processor between the two, as on a
        // loaded host.
        const std::uint32_t elapsed = TicksSince(start);
        const int queued = BytesWaiting();
        if (queued >= count) {
            return Read(buffer, count) == count;
        }
        if (LineDown()) {
            return false;
        }
        if (elapsed >= timeoutMs) {
            return false;
        }
        // One wait in the kernel for the reply's first byte: one wake-up as it begins.
        if (queued == 0) {
            WaitForData(timeoutMs - elapsed);
            continue;
        }
        // A long reply under way: the rest cannot land faster than the line carries it, so
        // sleep that long in one go. A reply that stopped coming is looked at less and less
        // often, not every byte's time.
        const std::uint64_t remainingUs = std::uint64_t{timeoutMs - elapsed} * US_PER_MS;
        const std::uint64_t wireUs = WireTimeUs(count - queued, baud_);
        pauseUs =
            queued == seen ? std::min(pauseUs * 2, std::max(wireUs, STALLED_PAUSE_US)) : wireUs;
        seen = queued;
        PauseUs(std::min(pauseUs, remainingUs));
    }
}

bool SerialPort::WaitForInput(std::uint32_t timeoutMs) {
    const std::uint32_t start = TickCount();
    while (!LineDown()) {
        const std::uint32_t elapsed = TicksSince(start);
        if (BytesWaiting() > 0) {
            return true;
        }
        if (elapsed >= timeoutMs) {
            return false;
        }
        WaitForData(timeoutMs - elapsed);
    }
    return false;
}

void SerialPort::TraceNote(const std::string& text) const {
    if (trace_) {
        trace_->Note(traceName_, text);
    }
}

void SerialPort::TraceOpening(const std::string& device) {
    traceName_ = device;
    if (!trace_) {
        return;
    }
    const PortInfo port = DescribePort(device);
    std::string identity = "opening; port list: ";
    if (port.device.empty()) {
        identity += "not listed";
    } else {
        identity += "device \"" + port.device + "\"";
        const std::pair<const char*, const std::string*> facts[] = {
            {"friendly name", &port.description},
            {"driver", &port.driver},
            {"USB ids", &port.usbIds},
            {"stable name", &port.stableName},
        };
        for (const auto& [name, value] : facts) {
            identity += std::string(", ") + name + " " +
                        (value->empty() ? "unknown" : "\"" + *value + "\"");
        }
        if (port.simulated) {
            identity += ", a simulated receiver";
        }
    }
    trace_->Note(traceName_, identity);
}

void SerialPort::TraceBytes(LineTrace::Direction direction, const std::uint8_t* bytes,
                            int count) const {
    if (trace_) {
        trace_->Bytes(traceName_, direction, bytes, count);
    }
}

const std::string& SerialPort::LastOpenError() const {
    return lastOpenError_;
}

int WriteByte(SerialPort& port, int value) {
    const std::uint8_t byte = static_cast<std::uint8_t>(value & 0xFF);
    return port.Write(&byte, 1);
}

ResultCode WriteEchoed(SerialPort& port, const std::uint8_t* bytes, int count,
                       std::uint32_t timeoutMs) {
    for (int i = 0; i < count; ++i) {
        if (port.Write(&bytes[i], 1) == 0) {
            return RC_SEND_DATA_ERROR;
        }
        std::uint8_t echo = 0;
        if (!port.ReadExact(&echo, 1, timeoutMs)) {
            return RC_READ_DATA_ERROR;
        }
        if (echo != bytes[i]) {
            return RC_ECHO_MISMATCH;
        }
    }
    return RC_SUCCESS;
}

}  // namespace stb
