// The port object on Windows: a COM device opened for overlapped I/O, one read and one write
// record each with its own event, the queue count from ClearCommError, and time-outs that make
// every read return at once with what is queued. A wait for input is the driver's own
// (WaitCommEvent for a received character). A stop from another thread cancels whatever
// transfer is pending with CancelIoEx and wakes every wait through an event of its own.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "common/clock.h"
#include "common/windows_text.h"
#include "link/line_trace_win32.h"
#include "link/serial_port.h"

namespace stb {

struct SerialPort::Platform {
    HANDLE handle = nullptr;  // null while closed
    OVERLAPPED readRecord{};
    OVERLAPPED writeRecord{};
    OVERLAPPED waitRecord{};  // for WaitCommEvent
    bool lost = false;
    std::atomic<bool> aborted{false};
    // Set from an abort until the next open: the waits watch it beside the line.
    HANDLE abortEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Abort may come from another thread while this one closes the handle.
    std::mutex handleMutex;

    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;
    ~Platform() {
        if (abortEvent != nullptr) {
            CloseHandle(abortEvent);
        }
    }
};

namespace {

constexpr DWORD QUEUE_SIZE = 10000;             // driver input and output queues, bytes
constexpr DWORD WRITE_TOTAL_TIMEOUT_MS = 5000;  // the driver's own bound on one write
constexpr DWORD PENDING_READ_WAIT_MS = 2000;    // a read of queued bytes should not pend
constexpr std::uint64_t US_PER_MS = 1000;
constexpr const char* DEVICE_PREFIX = "\\\\.\\";

// "COM7" and "\\.\COM7" both name port COM7; COM10 and above exist only in the long form.
std::string DevicePath(const std::string& device) {
    return device.rfind(DEVICE_PREFIX, 0) == 0 ? device : DEVICE_PREFIX + device;
}

std::string OpenFailure(const std::string& device, DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return device + ": no such port";
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return device + ": in use by another program";
        default:
            return device + ": " + SystemErrorText(error);
    }
}

bool ParityCode(Parity parity, BYTE& code) {
    switch (parity) {
        case Parity::None:
            code = NOPARITY;
            return true;
        case Parity::Odd:
            code = ODDPARITY;
            return true;
        case Parity::Even:
            code = EVENPARITY;
            return true;
        case Parity::Mark:
            code = MARKPARITY;
            return true;
        case Parity::Space:
            code = SPACEPARITY;
            return true;
    }
    return false;
}

// Raw 8-bit line, no flow control, DTR and RTS held off, line errors neither replaced nor
// aborting: a damaged byte arrives as it came and the echo or CRC checks above catch it.
DCB LineSettings(std::uint32_t baud, BYTE parity, int stopBits) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = baud;
    dcb.fBinary = TRUE;
    dcb.fParity = parity != NOPARITY ? TRUE : FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.ByteSize = 8;
    dcb.Parity = parity;
    dcb.StopBits = stopBits == 1 ? ONESTOPBIT : TWOSTOPBITS;
    return dcb;
}

// Every read returns at once with what is already queued; a write may take 5 s in the driver.
COMMTIMEOUTS LineTimeouts() {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = WRITE_TOTAL_TIMEOUT_MS;
    return timeouts;
}

// Failures that mean the device itself has gone (a USB adapter pulled), not a passing fault.
bool IsDeviceGone(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_BAD_COMMAND ||
           error == ERROR_DEVICE_REMOVED || error == ERROR_GEN_FAILURE ||
           error == ERROR_INVALID_HANDLE || error == ERROR_DEVICE_NOT_CONNECTED;
}

// Waits for a pending transfer through record, up to waitMs; cancels it when the time runs out
// and waits for the cancel to land, so that the caller's buffer is free when this returns.
// The bytes the transfer moved, or 0.
DWORD FinishPending(HANDLE handle, OVERLAPPED& record, DWORD waitMs) {
    DWORD moved = 0;
    if (WaitForSingleObject(record.hEvent, waitMs) == WAIT_OBJECT_0) {
        return GetOverlappedResult(handle, &record, &moved, FALSE) ? moved : 0;
    }
    CancelIoEx(handle, &record);
    GetOverlappedResult(handle, &record, &moved, TRUE);
    return 0;
}

}  // namespace

SerialPort::SerialPort() : platform_(std::make_unique<Platform>()) {}

SerialPort::~SerialPort() {
    Close();
}

bool SerialPort::IsOpen() const {
    return platform_->handle != nullptr;
}

bool SerialPort::DeviceLost() const {
    return platform_->lost;
}

void SerialPort::Abort() {
    platform_->aborted = true;
    if (platform_->abortEvent != nullptr) {
        SetEvent(platform_->abortEvent);
    }
    std::lock_guard<std::mutex> lock(platform_->handleMutex);
    if (platform_->handle != nullptr) {
        CancelIoEx(platform_->handle, nullptr);
    }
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
    BYTE parityCode = NOPARITY;
    if (!ParityCode(parity, parityCode)) {
        lastOpenError_ = "unknown parity code " + std::to_string(static_cast<int>(parity));
        return false;
    }
    const HANDLE handle =
        CreateFileA(DevicePath(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        TraceNote("CreateFile: failed: " + SystemErrorName(error));  // trace point
        lastOpenError_ = OpenFailure(device, error);
        return false;
    }
    Platform& p = *platform_;
    p.readRecord = OVERLAPPED{};
    p.writeRecord = OVERLAPPED{};
    p.waitRecord = OVERLAPPED{};
    if (Traced()) {  // trace point: the settings the port had before ours
        DCB found{};
        found.DCBlength = sizeof found;
        TraceCall(*this, "GetCommState", found, GetCommState(handle, &found));
    }
    COMMTIMEOUTS timeouts = LineTimeouts();
    TraceCall(*this, "SetCommTimeouts", timeouts, SetCommTimeouts(handle, &timeouts));
    // The waits for input hear of every character the driver receives.
    SetCommMask(handle, EV_RXCHAR);
    p.readRecord.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    p.writeRecord.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    p.waitRecord.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DCB dcb = LineSettings(baud, parityCode, stopBits);
    std::string why;
    const BOOL stateSet = SetCommState(handle, &dcb);
    TraceCall(*this, "SetCommState", dcb, stateSet);  // trace point
    if (!stateSet) {
        why = "line settings refused: " + SystemErrorText(GetLastError());
    } else if (!SetupComm(handle, QUEUE_SIZE, QUEUE_SIZE)) {
        why = "queue sizes refused: " + SystemErrorText(GetLastError());
    } else if (p.readRecord.hEvent == nullptr || p.writeRecord.hEvent == nullptr ||
               p.waitRecord.hEvent == nullptr || p.abortEvent == nullptr) {
        why = "cannot create events: " + SystemErrorText(GetLastError());
    }
    if (!why.empty()) {
        for (OVERLAPPED* record : {&p.readRecord, &p.writeRecord, &p.waitRecord}) {
            if (record->hEvent != nullptr) {
                CloseHandle(record->hEvent);
                record->hEvent = nullptr;
            }
        }
        CloseHandle(handle);
        lastOpenError_ = device + ": " + why;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(p.handleMutex);
        p.handle = handle;
    }
    p.lost = false;
    p.aborted = false;
    ResetEvent(p.abortEvent);  // an abort ends with the open
    baud_ = baud;
    return true;
}

bool SerialPort::Close() {
    Platform& p = *platform_;
    if (p.handle == nullptr) {
        return true;
    }
    TraceNote("close");  // trace point
    for (OVERLAPPED* record : {&p.readRecord, &p.writeRecord, &p.waitRecord}) {
        if (record->hEvent != nullptr) {
            CloseHandle(record->hEvent);
            record->hEvent = nullptr;
        }
    }
    DWORD errors = 0;
    ClearCommError(p.handle, &errors, nullptr);
    // Closed whatever ClearCommError says: a handle kept after a pulled adapter would hold the
    // port, and the same adapter plugged in again could not be opened.
    std::lock_guard<std::mutex> lock(p.handleMutex);
    CloseHandle(p.handle);
    p.handle = nullptr;
    p.lost = false;
    return true;
}

int SerialPort::Write(const std::uint8_t* buffer, int count) {
    Platform& p = *platform_;
    if (p.handle == nullptr || p.lost || p.aborted || count <= 0) {
        return 0;
    }
    DWORD written = 0;
    if (WriteFile(p.handle, buffer, static_cast<DWORD>(count), nullptr, &p.writeRecord)) {
        if (!GetOverlappedResult(p.handle, &p.writeRecord, &written, FALSE)) {
            written = 0;
        }
    } else if (const DWORD error = GetLastError(); error != ERROR_IO_PENDING) {
        p.lost = IsDeviceGone(error);
    } else {
        const DWORD limit = static_cast<DWORD>(count) + WRITE_SLACK_MS;
        written = FinishPending(p.handle, p.writeRecord, limit);
    }
    TraceBytes(LineTrace::Direction::Out, buffer, static_cast<int>(written));
    bytesWritten_ += written;
    return static_cast<int>(written);
}

int SerialPort::BytesWaiting() {
    Platform& p = *platform_;
    if (p.handle == nullptr) {
        return 0;
    }
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(p.handle, &errors, &status)) {
        p.lost = p.lost || IsDeviceGone(GetLastError());
        return 0;
    }
    // Parity, framing and overrun flags are cleared and ignored; the checks above catch damage.
    return static_cast<int>(std::min<DWORD>(status.cbInQue, 0x7FFFFFFF));
}

int SerialPort::Read(std::uint8_t* buffer, int count) {
    Platform& p = *platform_;
    if (p.handle == nullptr || p.aborted || count <= 0) {
        return 0;
    }
    const int queued = BytesWaiting();
    if (queued <= 0) {
        return 0;
    }
    const DWORD wanted = static_cast<DWORD>(std::min(queued, count));
    DWORD read = 0;
    if (ReadFile(p.handle, buffer, wanted, nullptr, &p.readRecord)) {
        if (!GetOverlappedResult(p.handle, &p.readRecord, &read, FALSE)) {
            read = 0;
        }
    } else if (const DWORD error = GetLastError(); error != ERROR_IO_PENDING) {
        p.lost = p.lost || IsDeviceGone(error);
    } else {
        read = FinishPending(p.handle, p.readRecord, PENDING_READ_WAIT_MS);
    }
    TraceBytes(LineTrace::Direction::In, buffer, static_cast<int>(read));
    bytesRead_ += read;
    return static_cast<int>(read);
}

void SerialPort::WaitForData(std::uint32_t ms) {
    Platform& p = *platform_;
    if (p.handle == nullptr) {
        SleepMs(ms);
        return;
    }
    DWORD events = 0;
    ResetEvent(p.waitRecord.hEvent);
    if (WaitCommEvent(p.handle, &events, &p.waitRecord)) {
        return;  // a character came already
    }
    if (const DWORD error = GetLastError(); error != ERROR_IO_PENDING) {
        p.lost = p.lost || IsDeviceGone(error);
        if (!p.lost) {
            SleepMs(1);  // a driver without the wait: look again soon
        }
        return;
    }
    // A character that landed before the wait began raises no event: look once more.
    if (BytesWaiting() == 0) {
        const HANDLE wakers[2] = {p.waitRecord.hEvent, p.abortEvent};
        WaitForMultipleObjects(2, wakers, FALSE, ms);
    }
    DWORD moved = 0;
    CancelIoEx(p.handle, &p.waitRecord);
    GetOverlappedResult(p.handle, &p.waitRecord, &moved, TRUE);
}

void SerialPort::PauseUs(std::uint64_t us) {
    // The tick of Windows' waits is a millisecond at best: a pause is never shorter.
    const DWORD ms =
        static_cast<DWORD>(std::max<std::uint64_t>((us + US_PER_MS - 1) / US_PER_MS, 1));
    if (platform_->abortEvent == nullptr) {
        SleepMs(ms);
        return;
    }
    WaitForSingleObject(platform_->abortEvent, ms);
}

bool SerialPort::PurgeOutput() {
    return platform_->handle != nullptr && PurgeComm(platform_->handle, PURGE_TXCLEAR) != 0;
}

bool SerialPort::PurgeInput() {
    return platform_->handle != nullptr && PurgeComm(platform_->handle, PURGE_RXCLEAR) != 0;
}

}  // namespace stb
