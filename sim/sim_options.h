// What a simulated receiver is: the settings that the program's command line gives and that
// tests fill in directly. Each field names the command-line option it mirrors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/factory_flash.h"
#include "sim/fault_injector.h"
#include "sim/flash_model.h"
#include "sim/receiver_handshake.h"

namespace stb::sim {

// How the packet generation ends a burn: a status packet with status 3, or a data packet "F".
enum class BurnEnd { Status3, F };

struct SimOptions {
    Generation protocol = Generation::Packet;  // --protocol packet|echo
    std::string flashFile;       // --flash FILE: initial content (2 or 4 MiB); empty: factory
    FactoryFlashLayout factory;  // --flash-mib, --loader-text, --hardware-text
    int flashId = -1;            // --flash-id N; -1: 5 for 2 MiB, 17 for 4 MiB
    bool damaged = false;        // --damaged: the report's damage flag
    std::string saveFile;        // --save FILE: flash written after every burn and at the end
    std::string linkPath;        // --link PATH: symlink to the device; empty: none
    std::uint32_t paceBaud = 0;  // --pace BAUD: 11 bits a byte both ways; 0: unpaced
    FaultSettings faults;        // --faults LIST
    std::string traceFile;       // --trace FILE
    bool once = false;           // --once: end after "reboot"
    std::uint32_t burnRateKiBps = 512;   // --burn-rate KIB_PER_S; 0: instant
    BurnEnd burnEnd = BurnEnd::Status3;  // --end status3|F (packet generation)
    std::uint32_t ramSize = 0;           // --ram-size BYTES: largest layout; 0: the flash size
    FlashFaults flashFaults;             // --bad-cell OFFSET (repeatable), --bad-report
    std::optional<std::uint32_t> announcedDumpLength;  // --dump-length BYTES: a wrong length
    bool falseBurnEnd = false;  // --false-burn-end: the first echo burn report's 'B' goes as 'F'
    std::optional<std::uint32_t> nextBoxAfterMs;  // --next-box MS: firmware, then another box
};

}  // namespace stb::sim
