// The two stages that open every job: the port, then the handshake that finds the generation.
#pragma once

#include "job/job_context.h"

namespace stb {

// Opens the chosen port with the job's line settings; a port that will not open is told to the
// person ("Can not open serial port!") and fails with RC_CANNOT_CONNECT_PORT.
Outcome OpenPortStage(const JobContext& job);
// The handshake; on success the session's generation is set.
Outcome ConnectStage(const JobContext& job);

}  // namespace stb
