// The dump job's one stage: the receiver's whole flash into the output file.
#pragma once

#include <cstdint>

#include "job/job_context.h"

namespace stb {

// The largest flash the system knows, and so the dump's buffer, in bytes.
inline constexpr std::uint32_t DUMP_BUFFER_SIZE = 0x400000;

// The flash is read and the output holds it, or the stage failed.
Outcome DumpStage(const JobContext& job);

}  // namespace stb
