// A face for job tests that writes down every event by name in the order it came ("start
// connect", "progress download 37", "fail burn", "box ...", "end upgrade failed"),
// answers the Yes/No question as told, and does what the burn page's activation does when the
// download is done.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "job/job_events.h"

namespace stb::test {

class RecordingJobView : public JobEvents {
  public:
    void JobStarted(const JobStart& start) override {
        starts.push_back(start);
        Record("begin", JobKindName(start.kind));
    }
    void StageStarted(JobStage stage) override { Record("start", JobStageName(stage)); }
    // Sizes and waits are kept apart from the effects, whose order the tests compare.
    void WaitingForReceiver(int triesLeft) override { triesLeftSeen.push_back(triesLeft); }
    void StageSize(JobStage stage, std::uint64_t bytes) override {
        sizes.push_back(std::string(JobStageName(stage)) + " " + std::to_string(bytes));
    }
    void StageProgress(JobStage stage, int percent) override {
        Record("progress", JobStageName(stage), " " + std::to_string(percent));
        (stage == JobStage::Burn ? burnPositions : transferPositions).push_back(percent);
    }
    void StageLineBytes(JobStage, std::uint64_t doneBytes, std::uint64_t totalBytes) override {
        lineBytes.emplace_back(doneBytes, totalBytes);
    }
    void StageFinished(JobStage stage) override { Record("finish", JobStageName(stage)); }
    void StageFailed(JobStage stage, const Outcome& outcome) override {
        outcomes.push_back(outcome);
        Record("fail", JobStageName(stage));
    }
    void ReceiverReported(const StbInfo& info) override {
        reports.push_back(info);
        effects.push_back("receiver report");
    }
    void Noted(const std::string& text) override { effects.push_back("note " + text); }
    void DownloadDone() override {
        effects.push_back("download done");
        if (onDownloadDone) {
            onDownloadDone();
        }
    }
    void BurnDone() override { effects.push_back("burn done"); }
    void QuestionAnswered(const std::string& text, bool yes) override {
        effects.push_back("answered " + text + (yes ? " yes" : " no"));
    }
    // Kept apart from the effects, as the sizes are.
    void LineCounted(const LineCounts& counts) override { lineCounts.push_back(counts); }
    void JobEnded(JobKind kind, const Outcome& outcome) override {
        outcomes.push_back(outcome);
        Record("end", JobKindName(kind), outcome.succeeded ? " succeeded" : " failed");
    }
    void ShowMessage(const Message& message) override {
        messages.push_back(message);
        effects.push_back("box " + message.text);
    }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        effects.push_back("ask " + text);
        return answer;
    }

    // The events without the progress figures.
    std::vector<std::string> Milestones() const {
        std::vector<std::string> kept;
        for (const std::string& effect : effects) {
            if (effect.rfind("progress ", 0) != 0) {
                kept.push_back(effect);
            }
        }
        return kept;
    }

    std::vector<std::string> effects;
    std::vector<JobStart> starts;
    std::vector<StbInfo> reports;
    std::vector<Outcome> outcomes;  // of each failed stage and of the job's end, in order
    std::vector<Message> messages;
    std::vector<std::string> questions;
    std::vector<int> transferPositions;
    std::vector<int> burnPositions;
    std::vector<int> triesLeftSeen;
    std::vector<std::string> sizes;                                  // "download 65536"
    std::vector<std::pair<std::uint64_t, std::uint64_t>> lineBytes;  // done, total
    std::vector<LineCounts> lineCounts;
    bool answer = false;
    std::function<void()> onDownloadDone;

  private:
    void Record(const char* what, std::string_view name, const std::string& tail = "") {
        effects.push_back(std::string(what) + " " + std::string(name) + tail);
    }
};

}  // namespace stb::test
