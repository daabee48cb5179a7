// The job listener that keeps a record of every job it hears: it fills a JobRecord from the
// job's events and keeps it in the records file when the job ends (and, as interrupted, already
// when its burn begins); the copy to the server runs
// beside the jobs and never delays them. A record that cannot be kept or copied is told through
// the note sink; the job's result is never touched.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "job/job_events.h"
#include "job/success_basis.h"
#include "records/job_record.h"
#include "records/record_copier.h"
#include "records/record_keeper.h"

namespace stb::records {

// What the job's events do not carry: who runs the jobs and for which bay.
struct RecordContext {
    std::string program;
    std::string programVersion;
    std::string bay;     // the station bay's label; empty elsewhere
    std::string snText;  // the image's "SN: " text, as the image check showed it
    // Jobs run again and again while waiting for a receiver (a station's bay, upgrade
    // --repeat): one that never reached a receiver (none there, or the image changed) is not
    // kept, or an empty bay would leave a record every half minute.
    bool waitingForReceivers = false;
};

class RecordsListener final : public JobListener {
  public:
    // notes hears the file's notes on the job's thread and the server's on the copier's thread,
    // so it must be safe to call from any thread.
    RecordsListener(RecordsPlace place, RecordContext context, RecordNotes notes);
    // Waits for the copy to the server that runs, as RecordCopier's destructor tells: the notes
    // may still be called until it returns.
    ~RecordsListener() override = default;

    void JobStarted(const JobStart& start) override;
    void StageStarted(JobStage stage) override;
    void StageFinished(JobStage stage) override;
    void StageFailed(JobStage stage, const Outcome& outcome) override;
    void ReceiverReported(const StbInfo& info) override;
    void ImageChosen(const ChosenImage& image) override;
    void LineCounted(const LineCounts& counts) override;
    void JobEnded(JobKind kind, const Outcome& outcome) override;
    // A refusal's own words: the first message a job shows, or the question answered No.
    void ShowMessage(const Message& message) override;
    void QuestionAnswered(const std::string& text, bool yes) override;

    // Tells the copy whether the program is being ended by a signal, so that its end waits for
    // no copy then; set before the first job.
    void SetEnding(EndingCheck ending) { copier_.SetEnding(std::move(ending)); }

    // For the jobs from now on: the image's "SN: " text once another image was chosen.
    void SetSnText(std::string snText) { context_.snText = std::move(snText); }

    // The record of the job that ended last, as it was kept.
    const JobRecord& lastRecord() const { return record_; }

  private:
    void EndStage(JobStage stage);
    // A check of the receiver's flash (after a burn, or a verify job's read-back) ended.
    void NoteCheck(JobStage stage, bool passed);

    // The burn begins: the record is kept as it stands, to read "interrupted during the burn"
    // should the process be killed before the job ends.
    void KeepUnfinished();

    RecordsPlace place_;
    RecordContext context_;
    bool keptUnfinished_ = false;  // this job's record is in the file already
    RecordNotes notes_;
    bool settingsNoted_ = false;
    JobRecord record_;
    std::optional<JobStage> failedStage_;
    std::optional<Message> refusal_;  // what the job said when it refused, if it said anything
    SuccessBasis basis_;              // what the job's success rests on
    std::chrono::steady_clock::time_point stageStart_;
    // Last, so that its copy ends before anything else of the listener goes.
    RecordCopier copier_;
};

// The receiver's report as the records keep it.
ReceiverReport ReportOf(const StbInfo& info);

}  // namespace stb::records
