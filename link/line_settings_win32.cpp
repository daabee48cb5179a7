#include "link/line_settings_win32.h"

namespace stb {
namespace {

// The characters of XON/XOFF flow control (DC1, DC3). The line uses none, but SetCommState
// refuses a DCB whose XonChar equals its XoffChar, as a DCB built from zero has.
constexpr char XON_CHARACTER = 0x11;
constexpr char XOFF_CHARACTER = 0x13;
// The limits Windows' own serial driver reports, for a driver that reports none that fit.
constexpr WORD DEFAULT_XON_LIMIT = 2048;
constexpr WORD DEFAULT_XOFF_LIMIT = 512;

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

// XoffLim must never be zero (the sender may go on after XOFF), and the XON threshold must lie
// below the XOFF one, which is the input queue less XoffLim; drivers refuse limits beyond their
// queue. Unused without input flow control, but checked all the same.
bool FlowLimitsFit(WORD xonLimit, WORD xoffLimit) {
    return xoffLimit != 0 && DWORD{xonLimit} + xoffLimit < LINE_QUEUE_BYTES;
}

}  // namespace

bool BuildLineSettings(const DCB& current, std::uint32_t baud, Parity parity, int stopBits,
                       DCB& settings) {
    BYTE parityCode = NOPARITY;
    if (!ParityCode(parity, parityCode)) {
        return false;
    }
    // Changed from what the driver reported, as SetCommState asks: the fields not named here
    // (fDummy2 and wReserved1, "do not use"; EofChar, ignored in binary mode; EvtChar, raising
    // an event the port does not ask for; ErrorChar, unused without fErrorChar) keep the
    // driver's values.
    settings = current;
    settings.DCBlength = sizeof(DCB);  // the caller must set it
    settings.BaudRate = baud;          // an actual rate: every CBR_ index is one
    settings.fBinary = TRUE;           // Windows supports no other mode
    // Parity is generated and checked; a damaged byte is reported to ClearCommError, which
    // the port clears, and arrives as it came: the echo or CRC checks above catch it.
    settings.fParity = parityCode != NOPARITY ? TRUE : FALSE;
    settings.fErrorChar = FALSE;  // no replacement of a damaged byte
    settings.fNull = FALSE;       // a zero byte is data
    // An error would stop every read and write until ClearCommError: the port reads on.
    settings.fAbortOnError = FALSE;
    // No flow control of any kind: the boot loaders know none, and a held line would stall.
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDsrSensitivity = FALSE;
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.fTXContinueOnXoff = TRUE;  // no XOFF ever holds the output
    // DTR and RTS held off: some adapters wire them to a receiver's reset.
    settings.fDtrControl = DTR_CONTROL_DISABLE;
    settings.fRtsControl = RTS_CONTROL_DISABLE;
    settings.wReserved = 0;  // must be zero
    if (!FlowLimitsFit(current.XonLim, current.XoffLim)) {
        settings.XonLim = DEFAULT_XON_LIMIT;
        settings.XoffLim = DEFAULT_XOFF_LIMIT;
    }
    // 8 data bits with one or two stop bits: a combination every driver takes (5 bits with 2,
    // and 6 to 8 with 1.5, are the invalid ones).
    settings.ByteSize = 8;
    settings.Parity = parityCode;
    settings.StopBits = stopBits == 1 ? ONESTOPBIT : TWOSTOPBITS;
    settings.XonChar = XON_CHARACTER;  // must differ from XoffChar
    settings.XoffChar = XOFF_CHARACTER;
    return true;
}

COMMTIMEOUTS LineTimeouts() {
    COMMTIMEOUTS timeouts{};
    // MAXDWORD for the interval and the multiplier, with a constant above zero and below
    // MAXDWORD: a read returns at once with what is queued, or waits for the first byte up to
    // the constant. The port's waits are such reads of one byte, woken by the driver.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = READ_FIRST_BYTE_TIMEOUT_MS;
    // A total bound on each write: the driver ends a write the far end never takes.
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = WRITE_TOTAL_TIMEOUT_MS;
    return timeouts;
}

}  // namespace stb
