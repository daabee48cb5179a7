// The progress callbacks that the commands call during a download, a dump and a burn, turned
// into the job's progress events.
#pragma once

#include <cstdint>

#include "common/callbacks.h"
#include "job/job_context.h"

namespace stb {

// The position of the download bar: the plan's finished bytes plus p percent of the current
// chunk, as a share of the download's total, each division truncating and never beyond 100. A
// total of 0 has nothing to divide and counts as complete.
int DownloadPosition(std::uint64_t doneBytes, std::uint64_t currentSpan, int percent,
                     std::uint64_t downloadTotal);

// A chunk transfer's percentage, weighted by the chunk's share of the whole plan.
void ChunkProgress(const JobContext& job, int percent);

ProgressCallback ChunkProgressFor(const JobContext& job);
// The plain percentage of a stage: a whole-image download, a dump or a burn.
ProgressCallback StageProgressFor(const JobContext& job, JobStage stage);

}  // namespace stb
