// From events to one record: times from the system clock, stage lengths from the steady clock,
// the image's digest from its file, the result's text from the result code table.
#include "records/records_listener.h"

#include <algorithm>
#include <filesystem>

#include "common/sha256.h"
#include "common/utf8_path.h"
#include "image/compatibility.h"
#include "image/image_format.h"
#include "link/port_list.h"
#include "protocol/result_messages.h"
#include "records/host_name.h"
#include "records/record_identity.h"

namespace stb::records {
namespace {

// The path as it was given, made absolute against the working folder of the job's start.
std::string AbsolutePath(const std::string& path) {
    if (path.empty()) {
        return path;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), error);
    return error ? path : Utf8FromPath(absolute.lexically_normal());
}

// A 16-byte text field of the report, which has no NUL when it is full.
std::string ChunkText(const char* field) {
    return std::string(field, std::find(field, field + STB_TEXT_FIELD_SIZE, '\0'));
}

}  // namespace

ReceiverReport ReportOf(const StbInfo& info) {
    ReceiverReport report;
    report.flashId = info.flashId;
    report.flashSize = info.flashSize;
    report.loaderVersion = info.loaderVersion;
    report.damaged = info.dataDestroyed != 0;
    for (std::uint32_t k = 0; k < info.chunkCount && k < STB_MAX_CHUNKS; ++k) {
        const StbChunk& chunk = info.chunks[k];
        report.chunks.push_back(
            {chunk.id, chunk.length, ChunkText(chunk.name), ChunkText(chunk.version)});
    }
    return report;
}

RecordsListener::RecordsListener(RecordsPlace place, RecordContext context, RecordNotes notes)
    : place_(std::move(place)), context_(std::move(context)), notes_(notes), copier_(notes) {}

void RecordsListener::JobStarted(const JobStart& start) {
    record_ = JobRecord{};
    keptUnfinished_ = false;
    failedStage_.reset();
    refusal_.reset();
    basis_.Reset();
    record_.uuid = NewRecordUuid();
    record_.host = HostName();
    record_.program = context_.program;
    record_.programVersion = context_.programVersion;
    record_.bay = context_.bay;
    record_.startedUtc = UtcNow();
    record_.portDevice = start.portDevice;
    record_.portName = StableNameOf(start.portDevice);
    record_.kind = JobKindName(start.kind);
    record_.upgradeType = start.upgradeType;
    record_.imagePath = AbsolutePath(start.imagePath);
    // Every job but a dump works from an image; a dump's file is hashed once it is written.
    if (start.kind != JobKind::Dump) {
        record_.imageSnText = context_.snText;
        Sha256OfFile(start.imagePath, record_.imageSha256, record_.imageSize);
    }
}

void RecordsListener::StageStarted(JobStage stage) {
    stageStart_ = std::chrono::steady_clock::now();
    if (stage == JobStage::Burn) {
        KeepUnfinished();
    }
}

void RecordsListener::KeepUnfinished() {
    JobRecord unfinished = record_;
    unfinished.succeeded = false;
    unfinished.resultText = INTERRUPTED_IN_BURN_TEXT;
    // Told with the job's end, where its record is kept in full; nothing is copied until then.
    keptUnfinished_ = !StoreRecord(unfinished, place_).path.empty();
}

void RecordsListener::EndStage(JobStage stage) {
    const auto length = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - stageStart_);
    record_.stages.push_back(
        {std::string(JobStageName(stage)), static_cast<std::uint64_t>(length.count())});
}

void RecordsListener::StageFinished(JobStage stage) {
    EndStage(stage);
    basis_.Finished(stage);
    NoteCheck(stage, true);
}

void RecordsListener::StageFailed(JobStage stage, const Outcome&) {
    EndStage(stage);
    NoteCheck(stage, false);
    failedStage_ = stage;
}

void RecordsListener::NoteCheck(JobStage stage, bool passed) {
    if (stage != JobStage::ReportCheck && stage != JobStage::ReadBack) {
        return;
    }
    // "report_check+read_back" when both ran; failed once any of them failed.
    // Appended piece by piece, which GCC 12 at -O3 does not take for an overlapping copy.
    if (!record_.verification.empty()) {
        record_.verification += '+';
    }
    record_.verification += JobStageName(stage);
    const bool failedBefore = record_.verificationResult == VERIFICATION_FAILED;
    record_.verificationResult =
        passed && !failedBefore ? VERIFICATION_PASSED : VERIFICATION_FAILED;
}

void RecordsListener::ReceiverReported(const StbInfo& info) {
    // The first report is the receiver as the job found it; a later one, as the job left it.
    if (!record_.before) {
        record_.receiverSnText = FieldText(ReceiverVersionTexts(info).hardware);
    }
    (record_.before ? record_.after : record_.before) = ReportOf(info);
}

void RecordsListener::ImageChosen(const ChosenImage& image) {
    // A catalogue's job began with the folder; the record names the image it took instead.
    record_.imagePath = AbsolutePath(image.path);
    record_.imageSha256 = image.sha256;
    record_.imageSize = image.size;
    record_.imageSnText = image.snText;
}

void RecordsListener::LineCounted(const LineCounts& counts) {
    record_.bytesSent = counts.bytesSent;
    record_.bytesReceived = counts.bytesReceived;
    record_.blockMisses = counts.misses;
}

void RecordsListener::JobEnded(JobKind kind, const Outcome& outcome) {
    if (context_.waitingForReceivers && !outcome.succeeded &&
        NeverReachedReceiver(failedStage_, outcome.code)) {
        return;
    }
    record_.endedUtc = UtcNow();
    record_.succeeded = outcome.succeeded;
    record_.resultCode = outcome.code.value_or(RC_SUCCESS);
    if (outcome.succeeded) {
        // What the success rests on, as the command line and the station say it.
        record_.resultText = basis_.Words();
    } else {
        const std::string where = failedStage_ ? std::string(JobStageName(*failedStage_)) : "job";
        if (outcome.code) {
            record_.resultText = where + ": " + ResultTextOrNumber(*outcome.code);
        } else {
            record_.resultText = where + ": " + (refusal_ ? refusal_->text : "refused");
            record_.resultReason = refusal_ ? refusal_->details : "";
        }
    }
    if (kind == JobKind::Dump && outcome.succeeded) {
        Sha256OfFile(record_.imagePath, record_.imageSha256, record_.imageSize);
    }
    // The file on the job's thread, as the record of truth; the server on the copier's.
    const StoredRecord stored = StoreRecord(record_, place_, keptUnfinished_);
    std::vector<std::string> notes = stored.notes;
    // The settings are read for every job; what is wrong in them is said once a run.
    if (!settingsNoted_) {
        notes.insert(notes.end(), stored.settingsNotes.begin(), stored.settingsNotes.end());
        settingsNoted_ = !stored.settingsNotes.empty();
    }
    for (const std::string& note : notes) {
        if (notes_) {
            notes_(note);
        }
    }
    if (!stored.serverUrl.empty()) {
        copier_.Copy(stored.path, stored.serverUrl);
    }
}

void RecordsListener::ShowMessage(const Message& message) {
    if (!refusal_) {
        refusal_ = message;
    }
}

void RecordsListener::QuestionAnswered(const std::string& text, bool yes) {
    if (!yes && !refusal_) {
        // The question's lines as one line of the record.
        std::string line = text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        refusal_ = Message(MessageOwner::Application, line, "", MessageIcon::Question,
                           "the question was answered No");
    }
}

}  // namespace stb::records
