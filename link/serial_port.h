// A serial port through which the system talks to a receiver's boot loader: its fixed line
// settings, its time-outs, and the two write helpers of the older boot loader. Each receiver
// session owns one. The timed reads are built here on two waits of the platform; the platform
// half (termios on POSIX) lives in serial_port_<platform>.cpp; callers see no #ifdef.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/result_code.h"
#include "link/line_trace.h"

namespace stb {

enum class Parity { None, Odd, Even, Mark, Space };

// Line settings the jobs open their port with.
inline constexpr std::uint32_t JOB_BAUD_RATE = 115200;
inline constexpr Parity JOB_PARITY = Parity::Even;
inline constexpr int JOB_STOP_BITS = 1;

// Time a pending write may take beyond its byte count, in ms.
inline constexpr std::uint32_t WRITE_SLACK_MS = 100;

class SerialPort {
  public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens port number n of the platform's port list (n >= 1); 0 or an unknown number fails.
    bool Open(int portNumber, std::uint32_t baud, Parity parity, int stopBits);
    // Opens a device by its path; closes an open port first, also when the new open fails.
    bool OpenDevice(const std::string& device, std::uint32_t baud, Parity parity, int stopBits);
    bool Close();
    bool IsOpen() const;

    int Write(const std::uint8_t* buffer, int count);
    int BytesWaiting();
    // Never waits: returns at most count bytes of what is already queued.
    int Read(std::uint8_t* buffer, int count);
    // Takes exactly count bytes once all are queued; on time-out consumes nothing.
    bool ReadExact(std::uint8_t* buffer, int count, std::uint32_t timeoutMs);
    // True as soon as a byte is queued; false after timeoutMs, or at once when the line is
    // down. Consumes nothing. A closed port waits out its time, as ReadExact does.
    bool WaitForInput(std::uint32_t timeoutMs);

    bool PurgeOutput();
    bool PurgeInput();
    bool Purge();

    // Why the last open failed, in words a person can act on; empty after a good open.
    const std::string& LastOpenError() const;
    // True once the device has gone away under an open port (an adapter pulled).
    bool DeviceLost() const;

    // From any thread: every read and write of the open port fails at once from now on, until
    // the next open. How a closing wizard makes its worker send nothing more.
    void Abort();
    // True once the port can no longer carry anything: its device has gone, or it was aborted.
    bool LineDown() const;

    // Bytes the line took from Write and gave to Read since the port was last opened (or its
    // open tried); kept after a close. Counted on the thread that reads and writes.
    std::uint64_t bytesWritten() const { return bytesWritten_; }
    std::uint64_t bytesRead() const { return bytesRead_; }

    // The trace this port writes to: the program's (ProgramLineTrace) from construction, or
    // another given here before the port is opened; null for none.
    void SetTrace(std::shared_ptr<LineTrace> trace) { trace_ = std::move(trace); }
    bool Traced() const { return trace_ != nullptr; }
    // A line about the port in its trace, under the name it was last opened by; nothing when
    // untraced.
    void TraceNote(const std::string& text) const;

    struct Platform;  // the platform's handle and state

  private:
    // The platform's waits. Both end early once the line goes down or the port is aborted, and
    // consume nothing; a closed port sleeps them out.
    // Until a byte is queued, or ms have passed. Neither platform can wait for a count without
    // changing the line's settings on every read, which some USB serial chips take badly.
    void WaitForData(std::uint32_t ms);
    // For us microseconds: the time bytes already on their way take to land.
    void PauseUs(std::uint64_t us);

    // Trace points of the platform halves: the open of device begins (its identity from the port
    // list), and bytes moved through the line.
    void TraceOpening(const std::string& device);
    void TraceBytes(LineTrace::Direction direction, const std::uint8_t* bytes, int count) const;

    std::unique_ptr<Platform> platform_;
    std::shared_ptr<LineTrace> trace_ = ProgramLineTrace();
    std::string traceName_;
    std::uint32_t baud_ = JOB_BAUD_RATE;  // of the last open: how fast a reply can come
    std::string lastOpenError_;
    std::uint64_t bytesWritten_ = 0;
    std::uint64_t bytesRead_ = 0;
};

// Sends the low 8 bits of value; returns the number of bytes written (1 or 0).
int WriteByte(SerialPort& port, int value);
// Sends bytes one at a time, each to be echoed within timeoutMs: RC_SUCCESS, RC_SEND_DATA_ERROR,
// RC_READ_DATA_ERROR (no echo) or RC_ECHO_MISMATCH.
ResultCode WriteEchoed(SerialPort& port, const std::uint8_t* bytes, int count,
                       std::uint32_t timeoutMs);

}  // namespace stb
