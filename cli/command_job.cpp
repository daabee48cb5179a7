// A subcommand's jobs on the job kit.
#include "cli/command_job.h"

#include "cli/port_choice.h"

namespace stb::cli {

// watch_ is built on the kit's control and output_ on both, so the header must keep declaring
// kit_, watch_ and output_ in that order.
CommandJob::CommandJob(const OutputOptions& options, JobKind kind, bool answerYes)
    : kind_(kind),
      watch_(kit_.control()),
      output_(options, kind, kit_.control(), watch_, answerYes),
      state_(std::make_unique<JobState>()) {
    kit_.SetLogSink(output_.MakeLogSink());
}

std::optional<int> CommandJob::TakePort(const std::string& port) {
    output_.Say("Port: " + ChoosePort(port, state_->choices));
    if (const std::optional<JobSummary> refused = RefuseUnlistedPort(port, state_->choices)) {
        return Finish(*refused);
    }
    return std::nullopt;
}

void CommandJob::KeepRecords(const RecordsOptions& options, const RecordedJobs& jobs) {
    records_ = MakeJobRecords(options, jobs, [this] { return watch_.interrupted(); });
    kit_.AddListener(*records_);
}

JobEnd CommandJob::Run() {
    const JobEnd end = kit_.RunJob(kind_, *state_, output_.events());
    if (const auto session = kit_.session()) {
        output_.MarkGeneration(session->protocol());
    }
    if (watch_.interrupted()) {
        output_.MarkInterrupted();
    }
    return end;
}

int CommandJob::Finish(const JobSummary& summary, const JsonObject& fields) {
    return output_.Finish(std::string(JobKindName(kind_)), summary, fields);
}

}  // namespace stb::cli
