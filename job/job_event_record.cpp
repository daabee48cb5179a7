// Turns each job event into one flat record and hands it on.
#include "job/job_event_record.h"

#include "job/page_texts.h"
#include "protocol/result_messages.h"

namespace stb {
namespace {

// The first line of a page's text; the rest speaks of the wizard's buttons.
std::string FirstLine(const char* text) {
    const std::string all(text);
    // Without a line break find gives npos, and substr then keeps the whole text.
    return all.substr(0, all.find('\n'));
}

}  // namespace

// Leaves percent and code empty and succeeded true; events that carry any of these build their own
// record instead.
void JobEventRecorder::Emit(std::string_view event, std::optional<JobStage> stage,
                            std::string text) {
    JobEventRecord record;
    record.event = event;
    record.stage = stage;
    record.text = std::move(text);
    // The sink runs on the calling thread before Emit returns and gets a reference to a local, so
    // a sink that keeps the record must copy it.
    sink_(record);
}

void JobEventRecorder::JobStarted(const JobStart& start) {
    // -1 lies outside 0..100, so a first figure of 0 still gives a record.
    lastPercent_ = -1;
    lastMessage_.clear();
    basis_.Reset();
    Emit("job_started", std::nullopt, start.portDevice);
}

void JobEventRecorder::StageStarted(JobStage stage) {
    // Each stage counts afresh: if one stage ended at 100 and the next reports 100 at once, that
    // figure is recorded again.
    lastPercent_ = -1;
    Emit("stage_started", stage);
}

void JobEventRecorder::StageProgress(JobStage stage, int percent) {
    // Figures 0, 0, 1, 1, 2 give three records.
    if (percent == lastPercent_) {
        return;
    }
    lastPercent_ = percent;
    JobEventRecord record;
    record.event = "stage_progress";
    record.stage = stage;
    record.percent = percent;
    sink_(record);
}

void JobEventRecorder::StageFinished(JobStage stage) {
    basis_.Finished(stage);
    Emit("stage_finished", stage);
}

void JobEventRecorder::StageFailed(JobStage stage, const Outcome& outcome) {
    JobEventRecord record;
    record.event = "stage_failed";
    record.stage = stage;
    record.code = outcome.code;
    record.succeeded = false;
    // A refusal carries no code, so its record has an empty text here; JobEnded gives the reason
    // from the message shown.
    if (outcome.code) {
        record.text = ResultTextOrNumber(*outcome.code);
    }
    sink_(record);
}

void JobEventRecorder::ReceiverReported(const StbInfo& info) {
    Emit("receiver_reported", std::nullopt,
         "flash " + std::to_string(info.flashSize) + " bytes, " + std::to_string(info.chunkCount) +
             " chunks" + (info.dataDestroyed != 0 ? ", data destroyed" : ""));
}

void JobEventRecorder::DownloadDone() {
    Emit("download_done");
}

void JobEventRecorder::BurnDone() {
    Emit("burn_done");
}

void JobEventRecorder::QuestionAnswered(const std::string& text, bool yes) {
    Emit("question_answered", std::nullopt, text + (yes ? " Yes" : " No"));
}

void JobEventRecorder::ShowMessage(const Message& message) {
    // A later message replaces an earlier one, so JobEnded words a failure with the last one
    // shown.
    lastMessage_ = message.text;
    Emit("message", std::nullopt, message.text);
}

void JobEventRecorder::JobEnded(JobKind kind, const Outcome& outcome) {
    JobEventRecord record;
    record.event = "job_ended";
    record.code = outcome.code;
    record.succeeded = outcome.succeeded;
    // The text comes from the first source that applies: the success wording, the last message,
    // the code's text, then a general failure line. A job that showed a message and failed with a
    // code therefore reports the message as text and still carries the code in its own field.
    if (outcome.succeeded) {
        record.text = WithBasis(
            kind == JobKind::Upgrade ? FirstLine(TEXT_BURN_SUCCESS) : TEXT_FINISHED, basis_);
    } else if (!lastMessage_.empty()) {
        record.text = lastMessage_;
    } else if (outcome.code) {
        record.text = ResultTextOrNumber(*outcome.code);
    } else {
        record.text = FirstLine(TEXT_TRANSFER_FAILED);
    }
    sink_(record);
}

}  // namespace stb
