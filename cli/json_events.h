// The --json rendering, the one shape that every command's machine-readable output takes: one
// JSON object per line, each with an "event" key, for every event of a job and, last, one
// "result" object for the command. README documents the shape; any other front end that writes
// JSON (a station of several ports) is to take it from here.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "cli/progress_meter.h"
#include "job/job_events.h"

namespace stb::cli {

using JsonObject = nlohmann::ordered_json;

// Writes each object as one line and flushes it, so a reader sees it as it happens. Odd bytes
// of a receiver's or an image's texts are replaced rather than failing the output.
void WriteJsonLine(std::ostream& out, const JsonObject& object);

// What a command came to, as its last line: {"event":"result","command":...,"ok":...,
// "exitCode":...,"summary":...,"reason":...,"hint":...} and the command's own fields after.
JsonObject ResultObject(const std::string& command, int exitCode, const std::string& summary,
                        const std::string& reason, const std::string& hint);

// A job's events as JSON lines. Messages and the question are shown to no one: the question is
// answered as the command's --yes says, and both are written as events.
class JsonJobEvents : public JobEvents {
  public:
    JsonJobEvents(std::ostream& out, bool answerYes) : out_(out), answerYes_(answerYes) {}

    // A diagnostic text of the command layer; a retry is written as an event.
    void Diagnostic(const std::string& text);

    void JobStarted(const JobStart& start) override;
    void StageStarted(JobStage stage) override;
    void WaitingForReceiver(int triesLeft) override;
    void StageSize(JobStage stage, std::uint64_t bytes) override;
    void StageProgress(JobStage stage, int percent) override;
    void StageFinished(JobStage stage) override;
    void StageFailed(JobStage stage, const Outcome& outcome) override;
    void ReceiverReported(const StbInfo& info) override;
    void DownloadDone() override;
    void BurnDone() override;
    void QuestionAnswered(const std::string& text, bool yes) override;
    void JobEnded(JobKind kind, const Outcome& outcome) override;
    void ShowMessage(const Message& message) override;
    bool AskYesNo(const std::string& text) override;

  private:
    void Write(const JsonObject& object) { WriteJsonLine(out_, object); }

    std::ostream& out_;
    bool answerYes_;
    ProgressTracker tracker_;
    std::string port_;
    JobStage stage_ = JobStage::OpenPort;
    int lastPercent_ = -1;
};

}  // namespace stb::cli
