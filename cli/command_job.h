// The command line's side of a job kit: one subcommand's jobs with Ctrl-C watched, their
// rendering and facts (JobOutput), the job's state, the port taken and the records kept.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/interrupt_watch.h"
#include "cli/job_output.h"
#include "cli/job_records.h"
#include "cli/job_summary.h"
#include "job/job_kit.h"
#include "job/job_state.h"

namespace stb::cli {

class CommandJob {
  public:
    // kind: the subcommand's jobs, and what a refusal before any job is counted as; answerYes:
    // the block-list question's answer.
    CommandJob(const OutputOptions& options, JobKind kind, bool answerYes);
    CommandJob(const CommandJob&) = delete;
    CommandJob& operator=(const CommandJob&) = delete;

    JobKit& kit() { return kit_; }
    InterruptWatch& watch() { return watch_; }
    JobOutput& output() { return output_; }
    JobState& state() { return *state_; }

    // Takes port for the jobs and says which device that is; the exit code of the refusal when
    // the port list has nothing at that number.
    std::optional<int> TakePort(const std::string& port);
    // Keeps a record of every job where options say.
    void KeepRecords(const RecordsOptions& options, const RecordedJobs& jobs);

    // The next job's session and control (JobKit::BeginJob); an interrupt before it is not
    // heard by the job, so a loop checks watch() after it.
    void Begin() { kit_.BeginJob(*state_); }
    // Runs the job begun; an interrupt during it is the job's summary.
    JobEnd Run();

    // The subcommand's last word (JobOutput::Finish under the subcommand's name).
    int Finish(const JobSummary& summary, const JsonObject& fields = JsonObject::object());

  private:
    JobKind kind_;
    JobKit kit_;
    InterruptWatch watch_;
    JobOutput output_;
    std::unique_ptr<JobState> state_;
    std::unique_ptr<JobEvents> records_;
};

}  // namespace stb::cli
