// The progress callbacks that the commands call during a download, a dump and a burn, and the
// progress reset that opens each long stage.
#pragma once

#include <cstdint>

#include "common/callbacks.h"
#include "job/job_context.h"

namespace stb {

inline constexpr int PERCENT_MAX = 100;

// The position of the download bar: the plan's finished bytes plus p percent of the current
// chunk, as a share of the download's total, each division truncating and never beyond 100. A
// total of 0 has nothing to divide and counts as complete.
int DownloadPosition(std::uint64_t doneBytes, std::uint64_t currentSpan, int percent,
                     std::uint64_t downloadTotal);

// Bar at 0, label "0%", range 0..100, in this order.
void ResetProgress(const JobContext& job, WizardPage page, int barId, int labelId);
// Sets a bar and its percent label ("%d%").
void ShowPercent(const JobContext& job, WizardPage page, int barId, int labelId, int percent);

// A chunk transfer's percentage, weighted by the chunk's share of the whole plan.
void ChunkProgress(const JobContext& job, int percent);
// The plain percentage of a whole-image transfer or of a dump, on the transfer page.
void TransferPercent(const JobContext& job, int percent);
// The burn's percentage, on the burn page.
void BurnPercent(const JobContext& job, int percent);

ProgressCallback ChunkProgressFor(const JobContext& job);
ProgressCallback TransferPercentFor(const JobContext& job);
ProgressCallback BurnPercentFor(const JobContext& job);

}  // namespace stb
