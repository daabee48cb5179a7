// What a job reports while it runs, in the job's own words: its start, each stage's start,
// progress, end or failure, the receiver's report, the download's and the burn's end, what its
// line carried, and its result; plus, through UserPrompt, the messages and the one question to the
// person. The wizard, the command line and the tests each turn these into what they show; further
// listeners (a log of jobs, a station view) hear the same events through a JobEventFanOut.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result_code.h"
#include "common/user_prompt.h"
#include "protocol/receiver_session.h"
#include "protocol/stb_info.h"

namespace stb {

enum class JobKind {
    Upgrade,
    Dump,
    Verify,  // reads back what an upgrade type would write and compares; writes nothing
};

enum class JobStage {
    LoadImage,    // the accepted image read once into memory and checked there
    OpenPort,     // the serial port is opened with the job's line settings
    Connect,      // the handshake that finds the boot loader's generation
    CollectInfo,  // the receiver's report, the image checks against it and the plan
    SetAddress,   // where the new data begins
    Download,     // the plan's moves and transfers, or the whole image
    Burn,         // the receiver writes its flash
    ReportCheck,  // the receiver's report after the burn against what the burn must have left
    ReadBack,     // the flash the image was written to, read back and compared byte for byte
    Dump,         // the receiver's whole flash into the output file
};

// Short fixed names ("open_port", "collect_info", "upgrade", ...) for logs and renderings.
std::string_view JobStageName(JobStage stage);
std::string_view JobKindName(JobKind kind);

// What a job is about, as it starts.
struct JobStart {
    JobKind kind = JobKind::Upgrade;
    std::string portDevice;   // the device path, or the port list's entry for a port number
    std::string imagePath;    // the image of an upgrade or a verify, the output of a dump
    std::string upgradeType;  // the Upgrade Type item's text; empty for a dump
};

// The image a job took from a catalogue for the receiver that reported: its file, its digest,
// its size and its SN text.
struct ChosenImage {
    std::string path;
    std::string sha256;
    std::uint64_t size = 0;
    std::string snText;
};

// How a stage or a whole job ended. A failure carries the ResultCode where the line or the
// receiver gave one; a refusal by the job's own checks or by the person carries none.
struct Outcome {
    bool succeeded = true;
    std::optional<ResultCode> code;

    static Outcome Success() { return {true, std::nullopt}; }
    static Outcome Failure(ResultCode rc) { return {false, rc}; }
    static Outcome Refusal() { return {false, std::nullopt}; }
    // RC_SUCCESS is a success, anything else a failure with that code.
    static Outcome Of(ResultCode rc) { return rc == RC_SUCCESS ? Success() : Failure(rc); }
};

// Whether a job ended because no receiver was there: its port could not be opened, or the
// handshake had no answer. A loop that waits for receivers (upgrade --repeat, a station's bay)
// waits on after such a job, and keeps no record of it.
bool FoundNoReceiver(std::optional<JobStage> failedStage, std::optional<ResultCode> code);
// Whether a job ended before it reached a receiver: the image could no longer be read as it was
// accepted (changed or gone since), no receiver was there, or the wait for one was cancelled. Such
// a job is no receiver's failure;
// a loop that waits for receivers keeps no record of it.
bool NeverReachedReceiver(std::optional<JobStage> failedStage, std::optional<ResultCode> code);

// Every notification has an empty default, so a listener takes only what it needs; the
// messages and the question stay UserPrompt's, answered by whoever faces the person. Calls come
// from the job's worker thread, one at a time, in the order the job makes them.
class JobEvents : public UserPrompt {
  public:
    virtual void JobStarted(const JobStart& /*start*/) {}
    virtual void StageStarted(JobStage /*stage*/) {}
    // The handshake has had no proper answer yet and goes on trying: triesLeft tries remain.
    virtual void WaitingForReceiver(int /*triesLeft*/) {}
    // How many bytes a long stage moves, told as it begins where the job knows it (a download,
    // a burn; a dump's length is the receiver's to tell).
    virtual void StageSize(JobStage /*stage*/, std::uint64_t /*bytes*/) {}
    // The stage's figure in percent (0..100): for a download, of the whole plan.
    virtual void StageProgress(JobStage /*stage*/, int /*percent*/) {}
    // Where not every byte of a stage travels on the line (a kept chunk the receiver moves
    // itself counts in the download's total but takes no time): of the bytes that do, how many
    // have gone and how many go in all; told just before each StageProgress of that stage.
    virtual void StageLineBytes(JobStage /*stage*/, std::uint64_t /*doneBytes*/,
                                std::uint64_t /*totalBytes*/) {}
    virtual void StageFinished(JobStage /*stage*/) {}
    virtual void StageFailed(JobStage /*stage*/, const Outcome& /*outcome*/) {}
    // The receiver's description, as soon as it was read.
    virtual void ReceiverReported(const StbInfo& /*info*/) {}
    // A job of a catalogue has taken the image for its receiver, read and checked; told before
    // any of its data is sent.
    virtual void ImageChosen(const ChosenImage& /*image*/) {}
    // Something the person should know that does not stop the job (a dump that goes on
    // without the receiver's report, for one); one sentence.
    virtual void Noted(const std::string& /*text*/) {}
    // The upgrade's download is complete; the job now waits for its release into the burn.
    virtual void DownloadDone() {}
    // The burn is complete and the receiver holds what was sent; once the job has ended, its
    // session is the caller's (the reboot).
    virtual void BurnDone() {}
    // A question the person answered (told to listeners besides the one that asked).
    virtual void QuestionAnswered(const std::string& /*text*/, bool /*yes*/) {}
    // What the job's session carried, told just before JobEnded; all 0 for a job that never
    // opened its port.
    virtual void LineCounted(const LineCounts& /*counts*/) {}
    // Always the job's last event.
    virtual void JobEnded(JobKind /*kind*/, const Outcome& /*outcome*/) {}
};

// A listener that only hears: it shows no message and is never asked a question.
class JobListener : public JobEvents {
  public:
    void ShowMessage(const Message& /*message*/) override {}
    bool AskYesNo(const std::string& /*text*/) override { return false; }
};

// Passes every event to the face (the wizard, the console, ...) and then to each listener added;
// the face alone answers the question, and the listeners hear its answer.
class JobEventFanOut final : public JobEvents {
  public:
    explicit JobEventFanOut(JobEvents& face) : face_(face) {}
    // The listener must outlive the jobs it hears.
    void Add(JobEvents& listener) { listeners_.push_back(&listener); }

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
    void LineCounted(const LineCounts& counts) override;
    void JobEnded(JobKind kind, const Outcome& outcome) override;
    void ShowMessage(const Message& message) override;
    bool AskYesNo(const std::string& text) override;

  private:
    template <typename Call>
    void Each(Call call) {
        call(face_);
        for (JobEvents* listener : listeners_) {
            call(*listener);
        }
    }

    JobEvents& face_;
    std::vector<JobEvents*> listeners_;
};

}  // namespace stb
