// The settings the port hands to the Windows serial calls, apart from the port object so that
// they can be checked against the rules their documentation states without a port: the DCB is
// built from the one the driver reported, the time-outs and purge flags are fixed.
#pragma once

#include <windows.h>

#include <cstdint>

#include "link/serial_port.h"

namespace stb {

// The driver's input and output queues the port asks for (SetupComm), bytes.
inline constexpr DWORD LINE_QUEUE_BYTES = 10000;
// The driver's own bound on one write, ms.
inline constexpr DWORD WRITE_TOTAL_TIMEOUT_MS = 5000;
// How long a read that finds nothing queued waits for a first byte in the driver, ms.
inline constexpr DWORD READ_FIRST_BYTE_TIMEOUT_MS = 1000;
// What PurgeInput and PurgeOutput ask PurgeComm for. No read or write is pending when they
// run, so there is nothing to abort, only queued bytes to drop.
inline constexpr DWORD PURGE_INPUT_FLAGS = PURGE_RXCLEAR;
inline constexpr DWORD PURGE_OUTPUT_FLAGS = PURGE_TXCLEAR;

// The DCB for SetCommState: current (as GetCommState filled it in) with every field the line
// depends on set to a raw 8-bit line at baud with the given parity and stop-bit count (1 gives
// one, anything else two), no flow control, DTR and RTS held off, line errors neither replaced
// nor aborting. False for a parity outside Parity.
bool BuildLineSettings(const DCB& current, std::uint32_t baud, Parity parity, int stopBits,
                       DCB& settings);

// The time-outs for SetCommTimeouts: a read returns at once with what is already queued, and
// when nothing is, as soon as a first byte lands or after READ_FIRST_BYTE_TIMEOUT_MS with
// nothing; a write may take WRITE_TOTAL_TIMEOUT_MS in the driver.
COMMTIMEOUTS LineTimeouts();

}  // namespace stb
