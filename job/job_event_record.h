// A job's events as flat records, one per event, for views that print or send them as lines (the
// station, and any --json rendering): the event's name, its stage, percent, result code and text.
// Progress is recorded only when its percent changes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "job/job_events.h"
#include "job/success_basis.h"

namespace stb {

struct JobEventRecord {
    std::string_view event;  // "job_started", "stage_progress", "job_ended", ...
    std::optional<JobStage> stage;
    std::optional<int> percent;
    std::optional<ResultCode> code;
    std::string text;       // the device, message, question or result text; empty when none
    bool succeeded = true;  // job_ended and stage_failed: how it ended
};

class JobEventRecorder final : public JobListener {
  public:
    using Sink = std::function<void(const JobEventRecord&)>;
    explicit JobEventRecorder(Sink sink) : sink_(std::move(sink)) {}

    void JobStarted(const JobStart& start) override;
    void StageStarted(JobStage stage) override;
    void StageProgress(JobStage stage, int percent) override;
    void StageFinished(JobStage stage) override;
    void StageFailed(JobStage stage, const Outcome& outcome) override;
    void ReceiverReported(const StbInfo& info) override;
    void DownloadDone() override;
    void BurnDone() override;
    void QuestionAnswered(const std::string& text, bool yes) override;
    void JobEnded(JobKind kind, const Outcome& outcome) override;
    void ShowMessage(const Message& message) override;

  private:
    void Emit(std::string_view event, std::optional<JobStage> stage = std::nullopt,
              std::string text = {});

    Sink sink_;
    int lastPercent_ = -1;
    std::string lastMessage_;  // of this job: the reason of a refusal that carries no code
    SuccessBasis basis_;       // of this job: what its success rests on
};

}  // namespace stb
