// Progress figures and their effects on the pages' bars and percent labels.
#include "job/job_progress.h"

#include <algorithm>
#include <string>

namespace stb {
namespace {

std::string PercentLabel(int percent) {
    return std::to_string(percent) + "%";
}

}  // namespace

int DownloadPosition(std::uint64_t doneBytes, std::uint64_t currentSpan, int percent,
                     std::uint64_t downloadTotal) {
    if (downloadTotal == 0) {
        return PERCENT_MAX;
    }
    const std::uint64_t p = static_cast<std::uint64_t>(std::clamp(percent, 0, PERCENT_MAX));
    const std::uint64_t position = ((doneBytes + (currentSpan * p) / 100) * 100) / downloadTotal;
    return static_cast<int>(std::min<std::uint64_t>(position, PERCENT_MAX));
}

void ResetProgress(const JobContext& job, WizardPage page, int barId, int labelId) {
    job.view.SetProgressPosition(page, barId, 0);
    job.view.SetControlText(page, labelId, PercentLabel(0));
    job.view.SetProgressRange(page, barId, 0, PERCENT_MAX);
}

void ShowPercent(const JobContext& job, WizardPage page, int barId, int labelId, int percent) {
    job.view.SetProgressPosition(page, barId, percent);
    job.view.SetControlText(page, labelId, PercentLabel(percent));
}

void ChunkProgress(const JobContext& job, int percent) {
    const JobState& state = job.state;
    ShowPercent(
        job, WizardPage::Transfer, IDC_TRANSFER_BAR, IDC_TRANSFER_PERCENT,
        DownloadPosition(state.doneBytes, state.currentSpan, percent, state.plan.downloadTotal));
}

void TransferPercent(const JobContext& job, int percent) {
    ShowPercent(job, WizardPage::Transfer, IDC_TRANSFER_BAR, IDC_TRANSFER_PERCENT, percent);
}

void BurnPercent(const JobContext& job, int percent) {
    ShowPercent(job, WizardPage::Burn, IDC_BURN_BAR, IDC_BURN_PERCENT, percent);
}

ProgressCallback ChunkProgressFor(const JobContext& job) {
    return [job](int percent) { ChunkProgress(job, percent); };
}

ProgressCallback TransferPercentFor(const JobContext& job) {
    return [job](int percent) { TransferPercent(job, percent); };
}

ProgressCallback BurnPercentFor(const JobContext& job) {
    return [job](int percent) { BurnPercent(job, percent); };
}

}  // namespace stb
