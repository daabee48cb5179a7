// The stage sequences of the upgrade, the dump and the verify job, the hand-over into the burn,
// and the events that frame each stage and each job.
#include "job/job_runner.h"

#include <new>
#include <stdexcept>

#include "common/clock.h"
#include "common/crc32.h"
#include "job/connect_stage.h"
#include "job/dump_stage.h"
#include "job/job_messages.h"
#include "job/upgrade_stages.h"
#include "job/verify_stages.h"
#include "link/port_list.h"

namespace stb {
namespace {

// Nothing thrown leaves the job's thread: a stage that throws (for want of memory, as a rule)
// fails with the reason shown, and the job ends as after any other failure.
Outcome RunCaught(const JobContext& job, Outcome (*body)(const JobContext&)) {
    try {
        return body(job);
    } catch (const std::exception& e) {
        const bool noMemory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr ||
                              dynamic_cast<const std::length_error*>(&e) != nullptr;
        job.events.ShowMessage({MessageOwner::Sheet,
                                noMemory ? TEXT_NO_MEMORY_FOR_DUMP : TEXT_JOB_FAULT, CAPTION_ERROR,
                                MessageIcon::Stop, e.what(), FailureCause::NoMemory});
    }
    return Outcome::Refusal();
}

// Runs the stages in order between their start and end events; the first failure ends the run
// and is kept for the job's end.
class StageSequence {
  public:
    explicit StageSequence(const JobContext& job) : job_(job) {}

    bool Run(JobStage stage, Outcome (*body)(const JobContext&)) {
        job_.events.StageStarted(stage);
        const Outcome outcome = RunCaught(job_, body);
        if (!outcome.succeeded) {
            job_.events.StageFailed(stage, outcome);
            failure_ = outcome;
            return false;
        }
        job_.events.StageFinished(stage);
        return true;
    }

    // A failure outside any stage (a stop while waiting for the burn).
    void Fail(const Outcome& outcome) { failure_ = outcome; }
    const Outcome& failure() const { return failure_; }

  private:
    const JobContext& job_;
    Outcome failure_ = Outcome::Refusal();
};

bool RunUpToTheBurn(StageSequence& stages) {
    return stages.Run(JobStage::LoadImage, LoadImageStage) &&
           stages.Run(JobStage::OpenPort, OpenPortStage) &&
           stages.Run(JobStage::Connect, ConnectStage) &&
           stages.Run(JobStage::CollectInfo, CollectInfoStage) &&
           stages.Run(JobStage::SetAddress, SetAddressStage) &&
           stages.Run(JobStage::Download, DownloadStage);
}

// A burn the receiver calls good is a success only once its report, and on request its flash,
// holds what was sent.
bool RunTheBurnAndItsChecks(const JobContext& job, StageSequence& stages) {
    return stages.Run(JobStage::Burn, BurnStage) &&
           stages.Run(JobStage::ReportCheck, ReportCheckStage) &&
           (!job.state.choices.readBack || stages.Run(JobStage::ReadBack, ReadBackStage));
}

void ForgetJob(JobState& state) {
    state.plan = UpgradePlan{};
    state.imageBytes.clear();
}

// The job's last two events: what its line carried, then how it ended.
void EndJob(const JobContext& job, JobKind kind, const Outcome& outcome) {
    job.events.LineCounted(job.session.counts());
    job.events.JobEnded(kind, outcome);
}

bool UpgradeFailed(const JobContext& job, const StageSequence& stages) {
    ForgetJob(job.state);
    EndJob(job, JobKind::Upgrade, stages.failure());
    return false;
}

}  // namespace

JobStart DescribeJob(const JobState& state, JobKind kind) {
    const JobChoices& page = state.choices;
    JobStart start;
    start.kind = kind;
    start.portDevice =
        page.portDevice.empty() ? DeviceForPortNumber(page.portIndex + 1) : page.portDevice;
    start.imagePath = page.image.filePath;
    const auto& types = page.image.upgradeTypes;
    // A catalogue's job names its image once it has taken it; an earlier job's is not this one's.
    if (page.catalogue && kind == JobKind::Upgrade) {
        start.imagePath = page.catalogue->folder;
        start.upgradeType = page.catalogueType.empty() ? ALLCODE_NAME : page.catalogueType;
    } else if (kind != JobKind::Dump && page.image.typeIndex >= 0 &&
               static_cast<std::size_t>(page.image.typeIndex) < types.size()) {
        start.upgradeType = types[static_cast<std::size_t>(page.image.typeIndex)].text;
    }
    return start;
}

bool UpgradeJob(const JobContext& job) {
    job.state.plan = UpgradePlan{};
    BuildCrc32Table();
    job.events.JobStarted(DescribeJob(job.state, JobKind::Upgrade));
    StageSequence stages(job);
    if (!RunUpToTheBurn(stages)) {
        return UpgradeFailed(job, stages);
    }
    job.events.DownloadDone();
    if (!job.control.WaitForBurnRelease()) {
        stages.Fail(Outcome::Failure(RC_USER_CANCELED));
        return UpgradeFailed(job, stages);
    }
    SleepMs(BURN_START_PAUSE_MS);
    if (!RunTheBurnAndItsChecks(job, stages)) {
        return UpgradeFailed(job, stages);
    }
    ForgetJob(job.state);
    job.events.BurnDone();
    EndJob(job, JobKind::Upgrade, Outcome::Success());
    return true;
}

bool DumpJob(const JobContext& job) {
    job.state.plan = UpgradePlan{};
    BuildCrc32Table();
    job.events.JobStarted(DescribeJob(job.state, JobKind::Dump));
    StageSequence stages(job);
    const bool dumped = stages.Run(JobStage::OpenPort, OpenPortStage) &&
                        stages.Run(JobStage::Connect, ConnectStage) &&
                        stages.Run(JobStage::Dump, DumpStage);
    EndJob(job, JobKind::Dump, dumped ? Outcome::Success() : stages.failure());
    return dumped;
}

bool VerifyJob(const JobContext& job) {
    job.state.plan = UpgradePlan{};
    BuildCrc32Table();
    job.events.JobStarted(DescribeJob(job.state, JobKind::Verify));
    StageSequence stages(job);
    const bool equal = stages.Run(JobStage::LoadImage, LoadImageStage) &&
                       stages.Run(JobStage::OpenPort, OpenPortStage) &&
                       stages.Run(JobStage::Connect, ConnectStage) &&
                       stages.Run(JobStage::CollectInfo, VerifyInfoStage) &&
                       stages.Run(JobStage::ReadBack, ReadBackStage);
    ForgetJob(job.state);
    EndJob(job, JobKind::Verify, equal ? Outcome::Success() : stages.failure());
    return equal;
}

}  // namespace stb
