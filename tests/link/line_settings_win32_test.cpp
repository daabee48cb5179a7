// The settings the Windows port hands to SetCommState, SetCommTimeouts and PurgeComm, held to
// the rules their documentation states, for every start a driver may report: Windows' own
// serial driver, Wine on a pseudo-terminal, a driver that reports nothing, and one left with
// everything switched on by another program.
#include "link/line_settings_win32.h"

#include <gtest/gtest.h>

#include <string>

namespace stb {
namespace {

struct Start {
    std::string name;
    DCB dcb;
};

// A binary 8-bit line without parity at baud, the rest zero.
DCB PlainLine(DWORD baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = baud;
    dcb.fBinary = TRUE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    return dcb;
}

DCB WindowsSerialDriver() {
    DCB dcb = PlainLine(CBR_9600);
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.EofChar = 0x1A;
    return dcb;
}

// What Wine reads from a pseudo-terminal an earlier open left without start and stop
// characters: both zero, its fixed limits of 10, the error character 0xFF.
DCB WineOnAPseudoTerminal() {
    DCB dcb = PlainLine(CBR_115200);
    dcb.XonLim = 10;
    dcb.XoffLim = 10;
    dcb.ErrorChar = static_cast<char>(0xFF);
    return dcb;
}

DCB NothingReported() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    return dcb;
}

DCB EverythingSwitchedOn() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = CBR_300;
    dcb.fBinary = FALSE;
    dcb.fParity = TRUE;
    dcb.fOutxCtsFlow = TRUE;
    dcb.fOutxDsrFlow = TRUE;
    dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
    dcb.fDsrSensitivity = TRUE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = TRUE;
    dcb.fInX = TRUE;
    dcb.fErrorChar = TRUE;
    dcb.fNull = TRUE;
    dcb.fRtsControl = RTS_CONTROL_TOGGLE;
    dcb.fAbortOnError = TRUE;
    dcb.fDummy2 = 0x1ABCD;
    dcb.wReserved = 7;
    dcb.XonLim = 60000;
    dcb.XoffLim = 60000;
    dcb.ByteSize = 7;
    dcb.Parity = MARKPARITY;
    dcb.StopBits = ONE5STOPBITS;
    dcb.XonChar = 'x';
    dcb.XoffChar = 'x';
    dcb.ErrorChar = '?';
    dcb.EofChar = 0x04;
    dcb.EvtChar = '\n';
    dcb.wReserved1 = 0x5A5A;
    return dcb;
}

const Start STARTS[] = {
    {"WindowsSerialDriver", WindowsSerialDriver()},
    {"WineOnAPseudoTerminal", WineOnAPseudoTerminal()},
    {"NothingReported", NothingReported()},
    {"EverythingSwitchedOn", EverythingSwitchedOn()},
};

struct Line {
    Parity parity;
    BYTE parityCode;
    int stopBits;
    BYTE stopBitsCode;
};

const Line LINES[] = {
    {Parity::Even, EVENPARITY, 1, ONESTOPBIT},    {Parity::None, NOPARITY, 1, ONESTOPBIT},
    {Parity::Odd, ODDPARITY, 2, TWOSTOPBITS},     {Parity::Mark, MARKPARITY, 1, ONESTOPBIT},
    {Parity::Space, SPACEPARITY, 2, TWOSTOPBITS},
};

TEST(WindowsLineSettings, EveryStartGivesADcbThatMeetsTheDocumentedRules) {
    for (const Start& start : STARTS) {
        for (const Line& line : LINES) {
            SCOPED_TRACE(start.name + ", parity code " + std::to_string(line.parityCode) +
                         ", stop bits " + std::to_string(line.stopBits));
            DCB dcb{};
            ASSERT_TRUE(
                BuildLineSettings(start.dcb, JOB_BAUD_RATE, line.parity, line.stopBits, dcb));
            // The caller sets the length; binary mode is the only one Windows has.
            EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
            EXPECT_EQ(dcb.fBinary, 1u);
            EXPECT_EQ(dcb.BaudRate, JOB_BAUD_RATE);
            // SetCommState fails when the XON and XOFF characters are equal.
            EXPECT_NE(dcb.XonChar, dcb.XoffChar);
            // The sender may go on after XOFF, so XoffLim is never zero; both limits lie
            // inside the input queue, the XON one below the XOFF one.
            EXPECT_NE(dcb.XoffLim, 0u);
            EXPECT_LT(DWORD{dcb.XonLim} + dcb.XoffLim, LINE_QUEUE_BYTES);
            // A reserved word that must be zero; the ones not to be used stay as reported.
            EXPECT_EQ(dcb.wReserved, 0u);
            EXPECT_EQ(dcb.fDummy2, start.dcb.fDummy2);
            EXPECT_EQ(dcb.wReserved1, start.dcb.wReserved1);
            // 8 data bits, with one or two stop bits: never the invalid combinations (5 bits
            // with 2 stop bits, 6 to 8 with 1.5).
            EXPECT_EQ(dcb.ByteSize, 8u);
            EXPECT_EQ(dcb.StopBits, line.stopBitsCode);
            EXPECT_EQ(dcb.Parity, line.parityCode);
            EXPECT_EQ(dcb.fParity, line.parityCode != NOPARITY ? 1u : 0u);
            // No flow control of any kind, DTR and RTS held off.
            EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
            EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
            EXPECT_EQ(dcb.fDsrSensitivity, 0u);
            EXPECT_EQ(dcb.fOutX, 0u);
            EXPECT_EQ(dcb.fInX, 0u);
            EXPECT_EQ(dcb.fTXContinueOnXoff, 1u);
            EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
            EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
            // A damaged byte arrives as it came, a zero byte is data, and no error stops the
            // line until ClearCommError.
            EXPECT_EQ(dcb.fErrorChar, 0u);
            EXPECT_EQ(dcb.fNull, 0u);
            EXPECT_EQ(dcb.fAbortOnError, 0u);
        }
    }
}

TEST(WindowsLineSettings, LimitsADriverReportsAreKeptWhenTheyFit) {
    DCB dcb{};
    ASSERT_TRUE(
        BuildLineSettings(WindowsSerialDriver(), JOB_BAUD_RATE, JOB_PARITY, JOB_STOP_BITS, dcb));
    EXPECT_EQ(dcb.XonLim, 2048u);
    EXPECT_EQ(dcb.XoffLim, 512u);
    EXPECT_EQ(dcb.EofChar, 0x1A);
    ASSERT_TRUE(
        BuildLineSettings(WineOnAPseudoTerminal(), JOB_BAUD_RATE, JOB_PARITY, JOB_STOP_BITS, dcb));
    EXPECT_EQ(dcb.XonLim, 10u);
    EXPECT_EQ(dcb.XoffLim, 10u);
}

TEST(WindowsLineSettings, AParityOutsideTheListIsRefused) {
    DCB dcb{};
    EXPECT_FALSE(BuildLineSettings(WindowsSerialDriver(), JOB_BAUD_RATE, static_cast<Parity>(5),
                                   JOB_STOP_BITS, dcb));
}

TEST(WindowsLineSettings, ReadsWaitOnlyForAFirstByteAndEveryWriteHasABound) {
    const COMMTIMEOUTS timeouts = LineTimeouts();
    // The documented combination that returns at once with the bytes queued and otherwise
    // waits for one to arrive: MAXDWORD interval and multiplier, a constant above zero and
    // below MAXDWORD. (A zero constant would be the combination that never waits.)
    EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, MAXDWORD);
    EXPECT_GT(timeouts.ReadTotalTimeoutConstant, 0u);
    EXPECT_LT(timeouts.ReadTotalTimeoutConstant, MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, READ_FIRST_BYTE_TIMEOUT_MS);
    // Both write totals zero would mean no bound; the bound is the one the port counts on.
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, WRITE_TOTAL_TIMEOUT_MS);
    EXPECT_LT(timeouts.WriteTotalTimeoutConstant, MAXDWORD);
}

TEST(WindowsLineSettings, PurgesAskOnlyForTheirOwnQueue) {
    constexpr DWORD DOCUMENTED = PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR;
    EXPECT_NE(PURGE_INPUT_FLAGS, 0u);
    EXPECT_NE(PURGE_OUTPUT_FLAGS, 0u);
    EXPECT_EQ(PURGE_INPUT_FLAGS & ~DOCUMENTED, 0u);
    EXPECT_EQ(PURGE_OUTPUT_FLAGS & ~DOCUMENTED, 0u);
    EXPECT_EQ(PURGE_INPUT_FLAGS & (PURGE_TXABORT | PURGE_TXCLEAR), 0u);
    EXPECT_EQ(PURGE_OUTPUT_FLAGS & (PURGE_RXABORT | PURGE_RXCLEAR), 0u);
}

}  // namespace
}  // namespace stb
