/*
 * Turns a baud rate, a parity and a stop-bit count into termios values. It works only on the
 * struct it is given and touches no port, so the caller still has to apply the result. The speed
 * code looked up from the rate is an input to the builder, which sets it for both directions.
 */
#include "link/line_settings_posix.h"

#include "link/serial_port.h"

namespace stb {
namespace {

struct BaudEntry {
    std::uint32_t baud;
    speed_t code;
};

// The B constants are codes that need not equal the rate, so a number cannot be passed on
// directly. A rate missing here, such as 14400, is refused.
constexpr BaudEntry BAUD_TABLE[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// False for a value outside Parity.
bool ParityFlags(Parity parity, tcflag_t& flags) {
    switch (parity) {
        case Parity::None:
            flags = 0;
            return true;
        case Parity::Odd:
            flags = PARENB | PARODD;
            return true;
        case Parity::Even:
            flags = PARENB;
            return true;
        case Parity::Mark:
            // With CMSPAR the parity bit is constant: PARODD set makes it 1 (mark), PARODD clear
            // makes it 0 (space).
            flags = PARENB | CMSPAR | PARODD;
            return true;
        case Parity::Space:
            flags = PARENB | CMSPAR;
            return true;
    }
    return false;
}

}  // namespace

bool BaudRateCode(std::uint32_t baud, speed_t& code) {
    for (const auto& entry : BAUD_TABLE) {
        if (entry.baud == baud) {
            code = entry.code;
            return true;
        }
    }
    return false;
}

bool BuildLineSettings(termios& tio, speed_t speed, Parity parity, int stopBits, std::string& why) {
    // Must come first, as it rewrites flags and may set VMIN. It leaves bits such as IXOFF, CSTOPB
    // and CRTSCTS as the caller's struct had them, hence the explicit clearing below.
    cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
    tio.c_cflag &=
        ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tcflag_t parityFlags = 0;
    // On this failure tio is already partly changed and must not be applied.
    if (!ParityFlags(parity, parityFlags)) {
        why = "unknown parity code " + std::to_string(static_cast<int>(parity));
        return false;
    }
    tio.c_cflag |= parityFlags;
    if (stopBits != 1) {
        tio.c_cflag |= CSTOPB;
    }
    // With both at 0 a read returns at once with whatever is queued, even nothing, so any waiting
    // has to be done outside read.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return true;
}

}  // namespace stb
