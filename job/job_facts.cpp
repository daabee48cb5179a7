// A job's facts, gathered from its events.
#include "job/job_facts.h"

namespace stb {

void JobFactsRecorder::JobStarted(const JobStart& start) {
    // Also drops an interruption or port error noted earlier, so those setters count for a job
    // only when called after its start.
    facts_ = JobFacts{};
    facts_.kind = start.kind;
    facts_.port = start.portDevice;
}

void JobFactsRecorder::StageStarted(JobStage stage) {
    if (stage == JobStage::Download) {
        facts_.downloadStarted = true;
    }
    if (stage == JobStage::Burn) {
        facts_.burnStarted = true;
    }
}

void JobFactsRecorder::StageFinished(JobStage stage) {
    facts_.basis.Finished(stage);
}

void JobFactsRecorder::StageFailed(JobStage stage, const Outcome& outcome) {
    // Stage and code are taken together, so a later failure cannot pair its code with the first
    // stage.
    if (!facts_.failedStage) {
        facts_.failedStage = stage;
        facts_.code = outcome.code;
    }
}

void JobFactsRecorder::QuestionAnswered(const std::string&, bool yes) {
    facts_.answeredNo = !yes;
}

void JobFactsRecorder::JobEnded(JobKind, const Outcome& outcome) {
    facts_.succeeded = outcome.succeeded;
    // The job's own code only fills a gap; one given by the failed stage stays.
    if (!outcome.succeeded && !facts_.code) {
        facts_.code = outcome.code;
    }
}

void JobFactsRecorder::ShowMessage(const Message& message) {
    // Keeps the first message, where JobEventRecorder keeps the last.
    if (!facts_.message) {
        facts_.message = message;
    }
}

}  // namespace stb
