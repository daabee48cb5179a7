// What a job of the command line came to, said once for the person and for scripts alike: the
// exit code, one line of what happened in the person's terms, the reason where one is known and
// what to try. Gathered from the job's events by a listener; the console prints it as the last
// line, --json as the result object.
#pragma once

#include <optional>
#include <string>

#include "common/result_code.h"
#include "job/job_events.h"
#include "job/success_basis.h"

namespace stb::cli {

// The facts a summary is made from.
struct JobFacts {
    JobKind kind = JobKind::Upgrade;
    std::string port;                     // the device the job opened
    std::string portOpenError;            // why the port did not open, in the system's words
    std::optional<JobStage> failedStage;  // the first stage that failed
    std::optional<ResultCode> code;       // its code, where the line or receiver gave one
    std::optional<Message> message;       // the first message shown, if any
    bool answeredNo = false;              // the block-list question was answered No
    bool interrupted = false;             // Ctrl-C (or SIGTERM) asked the job to stop
    bool burnStarted = false;
    bool succeeded = false;
    SuccessBasis basis;  // the checks of the flash that passed
};

struct JobSummary {
    int exitCode = 0;
    // "upgraded (receiver's report checked)", "not upgraded: ...", "cancelled — nothing was
    // burnt"
    std::string summary;
    std::string reason;  // may be empty
    std::string hint;    // what to try; empty after a success
};

JobSummary Summarize(const JobFacts& facts);

// What to try after an image file was refused (it cannot be opened or read, or it is no whole
// image); empty for any other message.
std::string ImageRefusalHint(const std::string& text);

// The summary as the console's last line: "summary (reason) — hint".
std::string SummaryLine(const JobSummary& summary);

// Hears a job and keeps its facts; reset by each JobStarted.
class JobFactsRecorder : public JobListener {
  public:
    // kind: what the facts before any job (a refused image or output) belong to.
    explicit JobFactsRecorder(JobKind kind) { facts_.kind = kind; }
    const JobFacts& facts() const { return facts_; }
    void SetInterrupted() { facts_.interrupted = true; }
    void SetPortOpenError(const std::string& error) { facts_.portOpenError = error; }

    void JobStarted(const JobStart& start) override;
    void StageStarted(JobStage stage) override;
    void StageFinished(JobStage stage) override;
    void StageFailed(JobStage stage, const Outcome& outcome) override;
    void QuestionAnswered(const std::string& text, bool yes) override;
    void JobEnded(JobKind kind, const Outcome& outcome) override;
    void ShowMessage(const Message& message) override;

  private:
    JobFacts facts_;
};

}  // namespace stb::cli
