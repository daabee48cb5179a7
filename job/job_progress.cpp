// Progress figures of the download, the dump and the burn.
#include "job/job_progress.h"

#include <algorithm>

#include "common/percent.h"

namespace stb {

// Turns a reported percentage into stage events: the chunk callback weighs it with the counters in
// JobState and sends the line's bytes first, then the bar's position, while the plain stage
// callback passes it on unclamped.
int DownloadPosition(std::uint64_t doneBytes, std::uint64_t currentSpan, int percent,
                     std::uint64_t downloadTotal) {
    if (downloadTotal == 0) {
        return FULL_PERCENT;
    }
    const std::uint64_t p = static_cast<std::uint64_t>(std::clamp(percent, 0, FULL_PERCENT));
    // With 1000 bytes done, a 500-byte chunk at 50 and a total of 2000 this is 1250 * 100 / 2000 =
    // 62.
    const std::uint64_t position =
        ((doneBytes + (currentSpan * p) / FULL_PERCENT) * FULL_PERCENT) / downloadTotal;
    return static_cast<int>(std::min<std::uint64_t>(position, FULL_PERCENT));
}

void ChunkProgress(const JobContext& job, int percent) {
    const JobState& state = job.state;
    const std::uint64_t p = static_cast<std::uint64_t>(std::clamp(percent, 0, FULL_PERCENT));
    job.events.StageLineBytes(JobStage::Download,
                              state.sentBytes + state.currentSpan * p / FULL_PERCENT,
                              state.lineTotal);
    job.events.StageProgress(
        JobStage::Download,
        DownloadPosition(state.doneBytes, state.currentSpan, percent, state.plan.downloadTotal));
}

ProgressCallback ChunkProgressFor(const JobContext& job) {
    // The copied job still refers to the caller's JobState, so each call reads the counters as
    // they stand then.
    return [job](int percent) { ChunkProgress(job, percent); };
}

ProgressCallback StageProgressFor(const JobContext& job, JobStage stage) {
    return [job, stage](int percent) { job.events.StageProgress(stage, percent); };
}

}  // namespace stb
