// The port object on Windows: a COM device opened for overlapped I/O, one read and one write
// record each with its own event, the queue count from ClearCommError, and time-outs under
// which a read returns at once with what is queued and otherwise waits for the first byte. A
// wait for input is such a read of one byte, which the port holds until it is read: the
// driver wakes it as the byte lands. A stop from another thread cancels whatever transfer is
// pending with CancelIoEx and wakes every wait through an event of its own. No wait outlasts
// its bound, whatever the driver does with a cancel.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "common/clock.h"
#include "common/windows_text.h"
#include "link/line_settings_win32.h"
#include "link/line_trace_win32.h"
#include "link/serial_port.h"

namespace stb {

struct SerialPort::Platform {
    HANDLE handle = nullptr;  // null while closed
    OVERLAPPED readRecord{};
    OVERLAPPED writeRecord{};
    OVERLAPPED waitRecord{};  // for the wait's one-byte read
    // The byte a wait read, not yet handed to Read; counted as queued.
    std::uint8_t heldByte = 0;
    bool held = false;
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

constexpr DWORD PENDING_READ_WAIT_MS = 2000;  // a read of queued bytes should not pend
// How long a cancelled read may take to land: by then its first-byte time-out has ended it.
constexpr DWORD READ_CANCEL_WAIT_MS = READ_FIRST_BYTE_TIMEOUT_MS + 1000;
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

// Failures that mean the device itself has gone (a USB adapter pulled), not a passing fault.
bool IsDeviceGone(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_BAD_COMMAND ||
           error == ERROR_DEVICE_REMOVED || error == ERROR_GEN_FAILURE ||
           error == ERROR_INVALID_HANDLE || error == ERROR_DEVICE_NOT_CONNECTED;
}

// Sets the job's line from the port's own settings: GetCommState, then SetCommState with what
// BuildLineSettings changed. Empty when the port took them, else why not.
std::string ApplyLineSettings(const SerialPort& port, HANDLE handle, std::uint32_t baud,
                              Parity parity, int stopBits) {
    DCB current{};
    current.DCBlength = sizeof current;
    const BOOL read = GetCommState(handle, &current);
    TraceCall(port, "GetCommState", current, read);  // trace point: the settings the port had
    if (!read) {
        return "line settings unreadable: " + SystemErrorText(GetLastError());
    }
    DCB settings{};
    if (!BuildLineSettings(current, baud, parity, stopBits, settings)) {
        return "unknown parity code " + std::to_string(static_cast<int>(parity));
    }
    const BOOL set = SetCommState(handle, &settings);
    TraceCall(port, "SetCommState", settings, set);  // trace point
    if (set) {
        return {};
    }
    const DWORD error = GetLastError();
    // Wine sets a pseudo-terminal through several termios calls, and Linux refuses one that
    // asks for parity the terminal cannot hold when nothing else in it changes, as when an
    // earlier open left the line so. The line without parity first makes the request a change.
    DCB withoutParity = settings;
    withoutParity.fParity = FALSE;
    withoutParity.Parity = NOPARITY;
    if (error == ERROR_INVALID_PARAMETER && settings.Parity != NOPARITY) {
        const BOOL plain = SetCommState(handle, &withoutParity);
        TraceCall(port, "SetCommState", withoutParity, plain);  // trace point
        if (plain) {
            const BOOL again = SetCommState(handle, &settings);
            TraceCall(port, "SetCommState", settings, again);  // trace point
            if (again) {
                return {};
            }
        }
    }
    return "line settings refused: " + SystemErrorText(error);
}

// The line's time-outs. Empty when the port took them, else why not.
std::string ApplyTimeouts(const SerialPort& port, HANDLE handle) {
    COMMTIMEOUTS timeouts = LineTimeouts();
    const BOOL set = SetCommTimeouts(handle, &timeouts);
    TraceCall(port, "SetCommTimeouts", timeouts, set);  // trace point
    if (!set) {
        return "time-outs refused: " + SystemErrorText(GetLastError());
    }
    return {};
}

// Waits for a pending transfer through record, up to waitMs or an abort; cancels it then and
// waits for the cancel to land, up to cancelMs more (by then the driver's own time-out has
// ended the transfer). The bytes the transfer moved, or 0; landed is false when even the
// cancel did not land, and the transfer may still use its buffer.
DWORD FinishPending(HANDLE handle, OVERLAPPED& record, HANDLE abortEvent, DWORD waitMs,
                    DWORD cancelMs, bool& landed) {
    DWORD moved = 0;
    landed = true;
    const HANDLE wakers[2] = {record.hEvent, abortEvent};
    if (WaitForMultipleObjects(2, wakers, FALSE, waitMs) != WAIT_OBJECT_0) {
        CancelIoEx(handle, &record);
        landed = WaitForSingleObject(record.hEvent, cancelMs) == WAIT_OBJECT_0;
    }
    // A transfer that finished as it was cancelled keeps what it moved.
    return landed && GetOverlappedResult(handle, &record, &moved, FALSE) ? moved : 0;
}

// What the driver has queued; marks the port lost when its device has gone.
int DriverQueued(SerialPort::Platform& p) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(p.handle, &errors, &status)) {
        p.lost = p.lost || IsDeviceGone(GetLastError());
        return 0;
    }
    // Parity, framing and overrun flags are cleared and ignored; the checks above catch damage.
    return static_cast<int>(std::min<DWORD>(status.cbInQue, 0x7FFFFFFE));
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
    p.readRecord.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    p.writeRecord.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    p.waitRecord.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::string why;
    // The queues first: the flow-control limits of the line settings are held against them.
    if (!SetupComm(handle, LINE_QUEUE_BYTES, LINE_QUEUE_BYTES)) {
        const DWORD error = GetLastError();
        // A handle that knows no serial call has no port behind it: under Wine, the name of a
        // port whose device has gone.
        why = error == ERROR_INVALID_FUNCTION ? "no such port"
                                              : "queue sizes refused: " + SystemErrorText(error);
    }
    if (why.empty()) {
        why = ApplyLineSettings(*this, handle, baud, parity, stopBits);
    }
    if (why.empty()) {
        why = ApplyTimeouts(*this, handle);
    }
    if (why.empty() && (p.readRecord.hEvent == nullptr || p.writeRecord.hEvent == nullptr ||
                        p.waitRecord.hEvent == nullptr || p.abortEvent == nullptr)) {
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
    p.held = false;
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
    p.held = false;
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
        bool landed = true;
        written = FinishPending(p.handle, p.writeRecord, p.abortEvent, limit,
                                WRITE_TOTAL_TIMEOUT_MS, landed);
        // A driver that neither ends nor cancels a write cannot be trusted with the next.
        p.lost = p.lost || !landed;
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
    return DriverQueued(p) + (p.held ? 1 : 0);
}

int SerialPort::Read(std::uint8_t* buffer, int count) {
    Platform& p = *platform_;
    if (p.handle == nullptr || p.aborted || count <= 0) {
        return 0;
    }
    int taken = 0;
    if (p.held) {
        buffer[taken++] = p.heldByte;
        p.held = false;
    }
    const int queued = taken < count ? DriverQueued(p) : 0;
    DWORD read = 0;
    if (queued > 0) {
        // Bytes are queued, so the read returns at once with them.
        const DWORD wanted = static_cast<DWORD>(std::min(queued, count - taken));
        if (ReadFile(p.handle, buffer + taken, wanted, nullptr, &p.readRecord)) {
            if (!GetOverlappedResult(p.handle, &p.readRecord, &read, FALSE)) {
                read = 0;
            }
        } else if (const DWORD error = GetLastError(); error != ERROR_IO_PENDING) {
            p.lost = p.lost || IsDeviceGone(error);
        } else {
            bool landed = true;
            read = FinishPending(p.handle, p.readRecord, p.abortEvent, PENDING_READ_WAIT_MS,
                                 READ_CANCEL_WAIT_MS, landed);
            p.lost = p.lost || !landed;
        }
    }
    TraceBytes(LineTrace::Direction::In, buffer, taken + static_cast<int>(read));
    bytesRead_ += static_cast<std::uint64_t>(taken) + read;
    return taken + static_cast<int>(read);
}

void SerialPort::WaitForData(std::uint32_t ms) {
    Platform& p = *platform_;
    if (p.handle == nullptr) {
        SleepMs(ms);
        return;
    }
    if (p.held || p.lost || p.aborted) {
        return;
    }
    // One byte read into the port's own buffer: the driver ends the read as the byte lands, or
    // after its first-byte time-out with nothing.
    DWORD moved = 0;
    if (ReadFile(p.handle, &p.heldByte, 1, nullptr, &p.waitRecord)) {
        if (!GetOverlappedResult(p.handle, &p.waitRecord, &moved, FALSE)) {
            moved = 0;
        }
    } else if (const DWORD error = GetLastError(); error != ERROR_IO_PENDING) {
        p.lost = p.lost || IsDeviceGone(error);
        if (!p.lost) {
            WaitForSingleObject(p.abortEvent, 1);  // a driver that refused: look again soon
        }
    } else {
        bool landed = true;
        moved =
            FinishPending(p.handle, p.waitRecord, p.abortEvent, ms, READ_CANCEL_WAIT_MS, landed);
        p.lost = p.lost || !landed;
    }
    p.held = moved == 1;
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
    return platform_->handle != nullptr && PurgeComm(platform_->handle, PURGE_OUTPUT_FLAGS) != 0;
}

bool SerialPort::PurgeInput() {
    platform_->held = false;
    return platform_->handle != nullptr && PurgeComm(platform_->handle, PURGE_INPUT_FLAGS) != 0;
}

}  // namespace stb
