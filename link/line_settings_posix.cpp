/*
 * Turns a baud rate, parity and stop bits into raw 8-bit termios settings, and writes termios
 * settings out as one line of text. Nothing here touches a device: the functions work on a termios
 * in memory that the caller supplies. A rate goes through BaudRateCode first, as BuildLineSettings
 * takes the speed code. The same baud table serves the description, which looks codes up in
 * reverse.
 */
#include "link/line_settings_posix.h"

#include <cstdio>

#include "link/serial_port.h"

namespace stb {
namespace {

struct BaudEntry {
    std::uint32_t baud;
    speed_t code;
};

constexpr BaudEntry BAUD_TABLE[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// False for a value outside Parity.
bool ParityFlags(Parity parity, tcflag_t& flags) {
    // There is no default case, so a value outside the enumeration reaches the final return with
    // flags untouched.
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
            // With CMSPAR the parity bit is constant, and PARODD selects 1 (mark) rather than 0
            // (space).
            flags = PARENB | CMSPAR | PARODD;
            return true;
        case Parity::Space:
            flags = PARENB | CMSPAR;
            return true;
    }
    return false;
}

struct FlagName {
    tcflag_t flag;
    const char* name;
};

constexpr FlagName INPUT_FLAGS[] = {
    {IGNBRK, "IGNBRK"}, {BRKINT, "BRKINT"}, {IGNPAR, "IGNPAR"}, {PARMRK, "PARMRK"},
    {INPCK, "INPCK"},   {ISTRIP, "ISTRIP"}, {INLCR, "INLCR"},   {IGNCR, "IGNCR"},
    {ICRNL, "ICRNL"},   {IXON, "IXON"},     {IXANY, "IXANY"},   {IXOFF, "IXOFF"},
};
constexpr FlagName OUTPUT_FLAGS[] = {{OPOST, "OPOST"}, {ONLCR, "ONLCR"}};
// CSIZE is absent because it is a field of several bits, not a flag; DescribeLineSettings prints
// it as CS5 to CS8.
constexpr FlagName CONTROL_FLAGS[] = {
    {CSTOPB, "CSTOPB"}, {CREAD, "CREAD"},   {PARENB, "PARENB"}, {PARODD, "PARODD"},
    {HUPCL, "HUPCL"},   {CLOCAL, "CLOCAL"}, {CMSPAR, "CMSPAR"}, {CRTSCTS, "CRTSCTS"},
};
constexpr FlagName LOCAL_FLAGS[] = {
    {ISIG, "ISIG"}, {ICANON, "ICANON"}, {ECHO, "ECHO"}, {IEXTEN, "IEXTEN"}};

// On Linux, c_iflag 02400 gives "c_iflag=02400(ICRNL|IXON)", names in table order; zero gives
// "c_iflag=0". Bits without a name show only in the number.
template <std::size_t N>
std::string FlagWord(const char* field, tcflag_t value, const FlagName (&names)[N]) {
    char number[16];
    std::snprintf(number, sizeof number, "%#o", static_cast<unsigned>(value));
    std::string text = std::string(field) + "=" + number;
    const char* separator = "(";
    for (const FlagName& entry : names) {
        if ((value & entry.flag) != 0) {
            text += separator;
            text += entry.name;
            separator = "|";
        }
    }
    // The separator is still "(" when no name was added, so there is no bracket to close.
    return text + (separator[0] == '(' ? "" : ")");
}

std::string SpeedText(speed_t code) {
    for (const auto& entry : BAUD_TABLE) {
        if (entry.code == code) {
            return std::to_string(entry.baud);
        }
    }
    return "code " + std::to_string(code);
}

}  // namespace

std::string DescribeLineSettings(const termios& tio) {
    const tcflag_t size = tio.c_cflag & CSIZE;
    const int bits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    return FlagWord("c_iflag", tio.c_iflag, INPUT_FLAGS) + " " +
           FlagWord("c_oflag", tio.c_oflag, OUTPUT_FLAGS) + " " +
           FlagWord("c_cflag", tio.c_cflag, CONTROL_FLAGS) + " CS" + std::to_string(bits) + " " +
           FlagWord("c_lflag", tio.c_lflag, LOCAL_FLAGS) +
           " ispeed=" + SpeedText(cfgetispeed(&tio)) + " ospeed=" + SpeedText(cfgetospeed(&tio)) +
           " VMIN=" + std::to_string(tio.c_cc[VMIN]) + " VTIME=" + std::to_string(tio.c_cc[VTIME]);
}

bool BaudRateCode(std::uint32_t baud, speed_t& code) {
    for (const auto& entry : BAUD_TABLE) {
        if (entry.baud == baud) {
            code = entry.code;
            return true;
        }
    }
    return false;
}

// Changes tio in place. On false it is already partly changed, with no speed set, and why holds
// the reason.
bool BuildLineSettings(termios& tio, speed_t speed, Parity parity, int stopBits, std::string& why) {
    cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
    // Old bits must go before new ones are set: a leftover PARODD would turn space parity into
    // mark.
    tio.c_cflag &=
        ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tcflag_t parityFlags = 0;
    if (!ParityFlags(parity, parityFlags)) {
        why = "unknown parity code " + std::to_string(static_cast<int>(parity));
        return false;
    }
    tio.c_cflag |= parityFlags;
    if (stopBits != 1) {
        tio.c_cflag |= CSTOPB;
    }
    // With both at zero a read returns at once, even with no bytes, so any waiting has to happen
    // outside the read.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return true;
}

}  // namespace stb
