// What a job came to, as its events tell it: the stage that failed and its code, the first
// message, the person's answer, how far it got. Every face that explains a failure (the command
// line's summary, the wizard's reason line) reads these facts; none of them words anything.
#pragma once

#include <optional>
#include <string>

#include "common/protocol_generation.h"
#include "common/result_code.h"
#include "job/job_events.h"
#include "job/success_basis.h"

namespace stb {

struct JobFacts {
    JobKind kind = JobKind::Upgrade;
    std::string port;                     // the device the job opened
    std::optional<JobStage> failedStage;  // the first stage that failed
    std::optional<ResultCode> code;       // its code, where the line or receiver gave one
    std::optional<Message> message;       // the first message shown, if any
    bool answeredNo = false;              // the block-list question was answered No
    bool interrupted = false;             // Ctrl-C (or SIGTERM) asked the job to stop
    bool downloadStarted = false;         // image data may have reached the receiver
    bool burnStarted = false;
    bool succeeded = false;
    SuccessBasis basis;  // the checks of the flash that passed
    ProtocolGeneration generation = ProtocolGeneration::None;  // as the handshake found it
};

// Hears a job and keeps its facts; reset by each JobStarted.
class JobFactsRecorder : public JobListener {
  public:
    // kind: what the facts before any job (a refused image or output) belong to.
    explicit JobFactsRecorder(JobKind kind) { facts_.kind = kind; }
    const JobFacts& facts() const { return facts_; }
    void SetInterrupted() { facts_.interrupted = true; }
    // Told by the front end once the job has ended, from its session.
    void SetGeneration(ProtocolGeneration generation) { facts_.generation = generation; }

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

}  // namespace stb
