// What the job commands (upgrade, dump) share around their jobs: the output options (--json,
// --quiet, --verbose), the face that renders the events (the console, or JSON lines), the facts
// of each job for its summary, the session's diagnostic sink, and the command's last word: one
// line saying what went wrong and what to try, or the result object.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "cli/console_job_view.h"
#include "cli/interrupt_watch.h"
#include "cli/job_summary.h"
#include "cli/json_events.h"
#include "common/diagnostic_log.h"

namespace stb::cli {

struct OutputOptions {
    bool json = false;
    bool quiet = false;
    bool verbose = false;
};

void AddOutputOptions(CLI::App& command, OutputOptions& options);

// The command line's burn page: the download's end releases the burn at once, and while the
// burn runs Ctrl-C leaves it alone.
class BurnRelease : public JobListener {
  public:
    BurnRelease(JobControl& control, InterruptWatch& watch) : control_(control), watch_(watch) {}
    void JobStarted(const JobStart&) override { watch_.SetBurning(false); }
    void DownloadDone() override;
    // The burn is over: Ctrl-C may now end the checks that follow it.
    void StageFinished(JobStage stage) override {
        if (stage == JobStage::Burn) {
            watch_.SetBurning(false);
        }
    }
    void JobEnded(JobKind, const Outcome&) override { watch_.SetBurning(false); }

  private:
    JobControl& control_;
    InterruptWatch& watch_;
};

class JobOutput {
  public:
    // kind: what a refusal before any job (the image's check, the output's) is counted as.
    JobOutput(const OutputOptions& options, JobKind kind, JobControl& control,
              InterruptWatch& watch, bool answerYes);

    // What the jobs and the checks before them report to.
    JobEvents& events() { return *fanOut_; }
    // The diagnostic sink of a job's session: retries are counted and shown, and with
    // --verbose every line is printed.
    LogSink MakeLogSink();

    const JobFacts& facts() const { return recorder_.facts(); }
    void MarkInterrupted() { recorder_.SetInterrupted(); }
    void MarkGeneration(ProtocolGeneration generation) { recorder_.SetGeneration(generation); }

    // A line for the person on stdout; nothing with --quiet or --json.
    void Say(const std::string& line);
    // The command's end: a failure's summary as the last line on stderr, or (--json) the result
    // object with the command's own fields. Returns the summary's exit code.
    int Finish(const std::string& command, const JobSummary& summary,
               const JsonObject& fields = JsonObject::object());

  private:
    OutputOptions options_;
    std::unique_ptr<ConsoleJobView> console_;
    JsonLineSink jsonLines_;
    std::unique_ptr<JsonJobEvents> json_;
    JobFactsRecorder recorder_;
    BurnRelease burnRelease_;
    std::unique_ptr<JobEventFanOut> fanOut_;
};

}  // namespace stb::cli
