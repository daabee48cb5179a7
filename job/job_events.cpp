// The names of stages and kinds, and the fan-out of a job's events to its face and its further
// listeners.
#include "job/job_events.h"

namespace stb {

// Any failure to open the port counts, whatever its code, but a failed handshake counts only with
// RC_TARGET_NOT_CONNECTED; one that failed with another code gives false. An empty failedStage
// equals no stage, so a job without a failed stage gives false too.
bool FoundNoReceiver(std::optional<JobStage> failedStage, std::optional<ResultCode> code) {
    return failedStage == JobStage::OpenPort ||
           (failedStage == JobStage::Connect && code == RC_TARGET_NOT_CONNECTED);
}

bool NeverReachedReceiver(std::optional<JobStage> failedStage, std::optional<ResultCode> code) {
    return failedStage == JobStage::LoadImage || FoundNoReceiver(failedStage, code) ||
           (failedStage == JobStage::Connect && code == RC_USER_CANCELED);
}

std::string_view JobStageName(JobStage stage) {
    switch (stage) {
        case JobStage::LoadImage:
            return "load_image";
        case JobStage::OpenPort:
            return "open_port";
        case JobStage::Connect:
            return "connect";
        case JobStage::CollectInfo:
            return "collect_info";
        case JobStage::SetAddress:
            return "set_address";
        case JobStage::Download:
            return "download";
        case JobStage::Burn:
            return "burn";
        case JobStage::ReportCheck:
            return "report_check";
        case JobStage::ReadBack:
            return "read_back";
        case JobStage::Dump:
            return "dump";
    }
    // Reached only by a value that is none of the enumerators above. A new stage needs its own
    // case, or logs and renderings show it as "?".
    return "?";
}

std::string_view JobKindName(JobKind kind) {
    switch (kind) {
        case JobKind::Upgrade:
            return "upgrade";
        case JobKind::Dump:
            return "dump";
        case JobKind::Verify:
            return "verify";
    }
    return "?";
}

void JobEventFanOut::JobStarted(const JobStart& start) {
    // Each makes its calls one after another before it returns, so the lambda can hold start by
    // reference. The face is called first, then the listeners in the order they were added, and a
    // slow one delays those after it and the job itself.
    Each([&](JobEvents& e) { e.JobStarted(start); });
}

void JobEventFanOut::StageStarted(JobStage stage) {
    Each([&](JobEvents& e) { e.StageStarted(stage); });
}

void JobEventFanOut::WaitingForReceiver(int triesLeft) {
    Each([&](JobEvents& e) { e.WaitingForReceiver(triesLeft); });
}

void JobEventFanOut::StageSize(JobStage stage, std::uint64_t bytes) {
    Each([&](JobEvents& e) { e.StageSize(stage, bytes); });
}

void JobEventFanOut::StageProgress(JobStage stage, int percent) {
    Each([&](JobEvents& e) { e.StageProgress(stage, percent); });
}

void JobEventFanOut::StageLineBytes(JobStage stage, std::uint64_t doneBytes,
                                    std::uint64_t totalBytes) {
    Each([&](JobEvents& e) { e.StageLineBytes(stage, doneBytes, totalBytes); });
}

void JobEventFanOut::StageFinished(JobStage stage) {
    Each([&](JobEvents& e) { e.StageFinished(stage); });
}

void JobEventFanOut::StageFailed(JobStage stage, const Outcome& outcome) {
    Each([&](JobEvents& e) { e.StageFailed(stage, outcome); });
}

void JobEventFanOut::ReceiverReported(const StbInfo& info) {
    Each([&](JobEvents& e) { e.ReceiverReported(info); });
}

void JobEventFanOut::ImageChosen(const ChosenImage& image) {
    Each([&](JobEvents& e) { e.ImageChosen(image); });
}

void JobEventFanOut::Noted(const std::string& text) {
    Each([&](JobEvents& e) { e.Noted(text); });
}

void JobEventFanOut::DownloadDone() {
    Each([](JobEvents& e) { e.DownloadDone(); });
}

void JobEventFanOut::BurnDone() {
    Each([](JobEvents& e) { e.BurnDone(); });
}

// Serves an answer reported to this fan-out from outside, and passes it to the face as well.
// AskYesNo does not come through here.
void JobEventFanOut::QuestionAnswered(const std::string& text, bool yes) {
    Each([&](JobEvents& e) { e.QuestionAnswered(text, yes); });
}

void JobEventFanOut::LineCounted(const LineCounts& counts) {
    Each([&](JobEvents& e) { e.LineCounted(counts); });
}

void JobEventFanOut::JobEnded(JobKind kind, const Outcome& outcome) {
    Each([&](JobEvents& e) { e.JobEnded(kind, outcome); });
}

// Listeners get the message as well as the face, which is how a recorder can keep it as the reason
// of a failure.
void JobEventFanOut::ShowMessage(const Message& message) {
    Each([&](JobEvents& e) { e.ShowMessage(message); });
}

bool JobEventFanOut::AskYesNo(const std::string& text) {
    // Only the face is asked, and the job's thread waits here for its answer. Going through Each
    // would put the question to the listeners too, whose AskYesNo in JobListener answers false.
    const bool yes = face_.AskYesNo(text);
    // The face gave the answer itself, so only the listeners are told of it, before the job acts
    // on it.
    for (JobEvents* listener : listeners_) {
        listener->QuestionAnswered(text, yes);
    }
    return yes;
}

}  // namespace stb
