// The one serial port through which the system talks to a receiver's boot loader: its fixed line
// settings, its time-outs, and the plain Serial... functions that every layer above uses. The
// platform half (termios on POSIX) lives in serial_port_<platform>.cpp; callers see no #ifdef.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/result_code.h"

namespace stb {

// Line settings the jobs pass to SerialOpen.
inline constexpr std::uint32_t JOB_BAUD_RATE = 115200;
inline constexpr int PARITY_NONE = 0;
inline constexpr int PARITY_ODD = 1;
inline constexpr int PARITY_EVEN = 2;
inline constexpr int PARITY_MARK = 3;
inline constexpr int PARITY_SPACE = 4;
inline constexpr int JOB_STOP_BITS = 1;

// Time a pending write may take beyond its byte count, in ms.
inline constexpr std::uint32_t WRITE_SLACK_MS = 100;

class CSerialPort {
  public:
    CSerialPort();
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens port number n of the platform's port list (n >= 1); 0 or an unknown number fails.
    bool Open(int portNumber, std::uint32_t baud, int parity, int stopBits);
    // Opens a device by its path; closes an open port first, also when the new open fails.
    bool OpenDevice(const std::string& device, std::uint32_t baud, int parity, int stopBits);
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

    struct Platform;  // the platform's handle and state

  private:
    std::unique_ptr<Platform> platform_;
    std::string lastOpenError_;
};

extern CSerialPort g_serialPort;

// Plain functions over g_serialPort: the only way the layers above reach the port.
ResultCode SerialOpen(int portNumber, std::uint32_t baud, int parity, int stopBits);
ResultCode SerialOpenDevice(const std::string& device, std::uint32_t baud, int parity,
                            int stopBits);
ResultCode SerialClose();
int SerialRead(std::uint8_t* buffer, int count);
// 0 when exactly count bytes were read in time, else 1 (a flag, not a ResultCode).
int SerialReadExact(std::uint8_t* buffer, int count, std::uint32_t timeoutMs);
// True once a byte is queued (see CSerialPort::WaitForInput).
bool SerialWaitForInput(std::uint32_t timeoutMs);
int SerialWrite(const std::uint8_t* buffer, int count);
// Sends the low 8 bits of value; returns the number of bytes written (1 or 0).
int SerialWriteByte(int value);
// Sends bytes one at a time, each to be echoed within timeoutMs: 0, 3, 23 or 4.
ResultCode SerialWriteEchoed(const std::uint8_t* bytes, int count, std::uint32_t timeoutMs);
int SerialPurge();
int SerialPurgeOutput();
// True when waiting on the line can bring nothing more (see CSerialPort::LineDown).
bool SerialLineDown();

}  // namespace stb
