// Error names on Windows (those the serial calls give), and the DCB and COMMTIMEOUTS as text.
#include "link/line_trace_win32.h"

#include <cstdio>

#include "link/line_trace.h"
#include "link/serial_port.h"

namespace stb {
namespace {

struct ErrorName {
    DWORD code;
    const char* name;
};

constexpr ErrorName ERROR_NAMES[] = {
    {ERROR_SUCCESS, "ERROR_SUCCESS"},
    {ERROR_INVALID_FUNCTION, "ERROR_INVALID_FUNCTION"},
    {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND"},
    {ERROR_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND"},
    {ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED"},
    {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE"},
    {ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY"},
    {ERROR_BAD_COMMAND, "ERROR_BAD_COMMAND"},
    {ERROR_GEN_FAILURE, "ERROR_GEN_FAILURE"},
    {ERROR_SHARING_VIOLATION, "ERROR_SHARING_VIOLATION"},
    {ERROR_NOT_SUPPORTED, "ERROR_NOT_SUPPORTED"},
    {ERROR_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER"},
    {ERROR_SEM_TIMEOUT, "ERROR_SEM_TIMEOUT"},
    {ERROR_INSUFFICIENT_BUFFER, "ERROR_INSUFFICIENT_BUFFER"},
    {ERROR_OPERATION_ABORTED, "ERROR_OPERATION_ABORTED"},
    {ERROR_IO_INCOMPLETE, "ERROR_IO_INCOMPLETE"},
    {ERROR_IO_PENDING, "ERROR_IO_PENDING"},
    {ERROR_COUNTER_TIMEOUT, "ERROR_COUNTER_TIMEOUT"},
    {ERROR_DEVICE_NOT_CONNECTED, "ERROR_DEVICE_NOT_CONNECTED"},
    {ERROR_DEVICE_REMOVED, "ERROR_DEVICE_REMOVED"},
    {ERROR_NOT_FOUND, "ERROR_NOT_FOUND"},
};

std::string Field(const char* name, unsigned long value) {
    return std::string(name) + "=" + std::to_string(value);
}

std::string CharField(const char* name, char value) {
    char text[40];
    std::snprintf(text, sizeof text, "%s=0x%02x", name, static_cast<unsigned char>(value));
    return text;
}

void Trace(const SerialPort& port, const char* call, const std::string& detail, BOOL succeeded,
           DWORD error) {
    port.TraceNote(std::string(call) + "(" + detail +
                   "): " + (succeeded ? "ok" : "failed: " + SystemErrorName(error)));
    SetLastError(error);
}

}  // namespace

std::string SystemErrorName(unsigned long code) {
    for (const ErrorName& entry : ERROR_NAMES) {
        if (entry.code == code) {
            return std::string(entry.name) + " (" + std::to_string(code) + ")";
        }
    }
    return std::to_string(code);
}

std::string DescribeDcb(const DCB& dcb) {
    const std::string fields[] = {
        Field("DCBlength", dcb.DCBlength),
        Field("BaudRate", dcb.BaudRate),
        Field("fBinary", dcb.fBinary),
        Field("fParity", dcb.fParity),
        Field("fOutxCtsFlow", dcb.fOutxCtsFlow),
        Field("fOutxDsrFlow", dcb.fOutxDsrFlow),
        Field("fDtrControl", dcb.fDtrControl),
        Field("fDsrSensitivity", dcb.fDsrSensitivity),
        Field("fTXContinueOnXoff", dcb.fTXContinueOnXoff),
        Field("fOutX", dcb.fOutX),
        Field("fInX", dcb.fInX),
        Field("fErrorChar", dcb.fErrorChar),
        Field("fNull", dcb.fNull),
        Field("fRtsControl", dcb.fRtsControl),
        Field("fAbortOnError", dcb.fAbortOnError),
        Field("XonLim", dcb.XonLim),
        Field("XoffLim", dcb.XoffLim),
        Field("ByteSize", dcb.ByteSize),
        Field("Parity", dcb.Parity),
        Field("StopBits", dcb.StopBits),
        CharField("XonChar", dcb.XonChar),
        CharField("XoffChar", dcb.XoffChar),
        CharField("ErrorChar", dcb.ErrorChar),
        CharField("EofChar", dcb.EofChar),
        CharField("EvtChar", dcb.EvtChar),
    };
    std::string text;
    for (const std::string& field : fields) {
        text += (text.empty() ? "" : " ") + field;
    }
    return text;
}

std::string DescribeTimeouts(const COMMTIMEOUTS& timeouts) {
    return Field("ReadIntervalTimeout", timeouts.ReadIntervalTimeout) + " " +
           Field("ReadTotalTimeoutMultiplier", timeouts.ReadTotalTimeoutMultiplier) + " " +
           Field("ReadTotalTimeoutConstant", timeouts.ReadTotalTimeoutConstant) + " " +
           Field("WriteTotalTimeoutMultiplier", timeouts.WriteTotalTimeoutMultiplier) + " " +
           Field("WriteTotalTimeoutConstant", timeouts.WriteTotalTimeoutConstant);
}

}  // namespace stb

namespace stb {

void TraceCall(const SerialPort& port, const char* call, const DCB& dcb, BOOL succeeded) {
    const DWORD error = GetLastError();
    if (port.Traced()) {
        Trace(port, call, DescribeDcb(dcb), succeeded, error);
    }
}

void TraceCall(const SerialPort& port, const char* call, const COMMTIMEOUTS& timeouts,
               BOOL succeeded) {
    const DWORD error = GetLastError();
    if (port.Traced()) {
        Trace(port, call, DescribeTimeouts(timeouts), succeeded, error);
    }
}

}  // namespace stb
