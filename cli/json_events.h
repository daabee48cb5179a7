// The --json rendering, the one shape that every command's machine-readable output takes: one
// JSON object per line, each with "event" and "time" keys, for every event of a job and, last,
// one "result" object for the command. README documents the shape; a station writes its bays'
// jobs in it too, each line tagged with its bay.
#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "cli/progress_meter.h"
#include "job/job_events.h"

namespace stb::cli {

using JsonObject = nlohmann::ordered_json;

// Writes the object as one line and flushes it, so a reader sees it as it happens: its "event"
// first, then "time" (now, in UTC), then the tags (a station's bay), then its other keys. Odd
// bytes of a receiver's or an image's texts are replaced rather than failing the output.
void WriteJsonLine(std::ostream& out, const JsonObject& object,
                   const JsonObject& tags = JsonObject::object());

// One stream of JSON lines that several threads write to (a station's bays): each line whole.
class JsonLineSink {
  public:
    explicit JsonLineSink(std::ostream& out) : out_(out) {}
    void Write(const JsonObject& object, const JsonObject& tags = JsonObject::object());

  private:
    std::mutex mutex_;
    std::ostream& out_;
};

// What a command came to, as its last line: {"event":"result","command":...,"ok":...,
// "exitCode":...,"summary":...,"reason":...,"hint":...} and the command's own fields after.
JsonObject ResultObject(const std::string& command, int exitCode, const std::string& summary,
                        const std::string& reason, const std::string& hint);

// A job's events as JSON lines. Messages and the question are shown to no one: the question is
// answered as the command's --yes says, and both are written as events. tags go on every line.
class JsonJobEvents : public JobEvents {
  public:
    JsonJobEvents(JsonLineSink& sink, bool answerYes, JsonObject tags = JsonObject::object())
        : sink_(sink), answerYes_(answerYes), tags_(std::move(tags)) {}

    // A diagnostic text of the command layer; a retry is written as an event.
    void Diagnostic(const std::string& text);

    void JobStarted(const JobStart& start) override;
    void StageStarted(JobStage stage) override;
    void WaitingForReceiver(int triesLeft) override;
    void StageSize(JobStage stage, std::uint64_t bytes) override;
    void StageProgress(JobStage stage, int percent) override;
    void StageLineBytes(JobStage stage, std::uint64_t doneBytes, std::uint64_t totalBytes) override;
    void StageFinished(JobStage stage) override;
    void StageFailed(JobStage stage, const Outcome& outcome) override;
    void ReceiverReported(const StbInfo& info) override;
    void ImageChosen(const ChosenImage& image) override;
    void Noted(const std::string& text) override;
    void DownloadDone() override;
    void BurnDone() override;
    void QuestionAnswered(const std::string& text, bool yes) override;
    void JobEnded(JobKind kind, const Outcome& outcome) override;
    void ShowMessage(const Message& message) override;
    bool AskYesNo(const std::string& text) override;

  private:
    void Write(const JsonObject& object) { sink_.Write(object, tags_); }

    JsonLineSink& sink_;
    bool answerYes_;
    JsonObject tags_;
    ProgressTracker tracker_;
    std::string port_;
    JobStage stage_ = JobStage::OpenPort;
    int lastPercent_ = -1;
};

}  // namespace stb::cli
