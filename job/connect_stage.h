// The stage that opens every job: the port, then the handshake that finds the generation.
#pragma once

#include "job/job_context.h"

namespace stb {

// 1 when the port is open and the protocol generation is set, else 0.
int ConnectStage(const JobContext& job);

}  // namespace stb
