// One soak cycle: a simulated receiver of one generation behind a faulty line, one upgrade or
// dump job of the system against it, and the verdict on how it ended. Runs in a process of its
// own, so that a crash or a hang costs only that cycle.
#pragma once

#include <cstdint>
#include <string>

#include "job/job_events.h"
#include "sim/receiver_handshake.h"

namespace stb::soak {

// What an upgrade cycle writes, as its Upgrade Type item says.
enum class UpgradeKind { Allcode, OneChunk, WholeImage };
inline constexpr int UPGRADE_KIND_COUNT = 3;

// The Upgrade Type item's text for the kind.
const char* UpgradeTypeText(UpgradeKind kind);

// The fault kinds of the table; the simulator injects all but the line's cuts.
enum class FaultKind {
    None,
    DropReply,
    CorruptReply,
    DelayBelowTimeout,  // replies held back just less than the host waits
    DelayAboveTimeout,  // and just more
    DropByte,
    CorruptByte,
    HostByteLost,  // bytes the receiver reads
    CloseMidReply,
    GoSilent,
};

const char* FaultKindName(FaultKind kind);

struct CycleSpec {
    sim::Generation generation = sim::Generation::Packet;
    JobKind job = JobKind::Upgrade;
    UpgradeKind upgrade = UpgradeKind::Allcode;
    FaultKind fault = FaultKind::None;
    double rate = 0;  // per reply or per byte; for the cuts, unused
    std::uint32_t seed = 1;
    std::string workDir;
};

// How a cycle ended. The first four are the table's columns; a setup error means the cycle
// could not be run at all and fails the soak.
enum class Outcome : int {
    Success = 0,           // the flash is the plan, or the dump is the flash
    CleanFailure = 1,      // the failure path, flash unchanged or planned, output file untouched
    FailedAltered = 2,     // the failure path, but the flash or the output file changed
    SilentCorruption = 3,  // success reported, wrong data
    SetupError = 4,
};

Outcome RunCycle(const CycleSpec& spec);

}  // namespace stb::soak
