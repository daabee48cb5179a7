// The stage sequences of the upgrade and the dump, the hand-over into the burn, and what each
// job shows when it ends.
#include "job/job_runner.h"

#include "common/clock.h"
#include "common/crc32.h"
#include "job/connect_stage.h"
#include "job/dump_stage.h"
#include "job/upgrade_stages.h"

namespace stb {
namespace {

bool RunUpToTheBurn(const JobContext& job) {
    return ConnectStage(job) == 1 && CollectInfoStage(job) == 1 && SetAddressStage(job) == 1 &&
           DownloadStage(job) == 1;
}

void UpgradeFailed(const JobContext& job) {
    job.view.ShowControl(WizardPage::Transfer, IDC_TRANSFER_FAILED);
    job.view.EnableButton(WizardButton::Back, true);
    job.view.EnableButton(WizardButton::Next, false);
    job.view.EnableButton(WizardButton::Finish, false);
    job.view.EnableButton(WizardButton::Cancel, true);
    job.state.plan = UpgradePlan{};
}

}  // namespace

int UpgradeJob(const JobContext& job) {
    job.state.plan = UpgradePlan{};
    BuildCrc32Table();
    if (!RunUpToTheBurn(job)) {
        UpgradeFailed(job);
        return 0;
    }
    job.view.PostDownloadDone();
    if (!job.control.WaitForBurnRelease()) {
        UpgradeFailed(job);
        return 0;
    }
    SleepMs(BURN_START_PAUSE_MS);
    if (BurnStage(job) == 0) {
        UpgradeFailed(job);
        return 0;
    }
    job.state.plan = UpgradePlan{};
    job.view.PostBurnDone();
    return 1;
}

int DumpJob(const JobContext& job) {
    job.state.plan = UpgradePlan{};
    BuildCrc32Table();
    if (ConnectStage(job) == 1 && DumpStage(job) == 1) {
        return 1;
    }
    job.view.EnableButton(WizardButton::Back, true);
    job.view.EnableButton(WizardButton::Next, false);
    job.view.EnableButton(WizardButton::Finish, false);
    job.view.EnableButton(WizardButton::Cancel, false);
    return 0;
}

}  // namespace stb
