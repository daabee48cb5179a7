// The termios form of the fixed line settings, apart from the port object so that the mapping
// can be checked on its own: a pseudo-terminal drops parity bits, a real port keeps them.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

#include "link/serial_port.h"

namespace stb {

// The termios speed code for a baud rate; false when the platform cannot set that rate.
bool BaudRateCode(std::uint32_t baud, speed_t& code);

// Raw 8-bit line without flow control, with the given parity and stop-bit count (1 gives one,
// anything else two). Parity is generated but never checked or marked, so a damaged byte arrives
// as it came and the echo or CRC checks above catch it. False, with why, for a parity the line
// cannot do.
bool BuildLineSettings(termios& tio, speed_t speed, Parity parity, int stopBits, std::string& why);

// Every field of tio for a trace: the flag words in octal, as termios.h writes them, with the
// flags that matter to the line named; the speeds in baud, VMIN and VTIME.
std::string DescribeLineSettings(const termios& tio);

}  // namespace stb
