// The report check and the read-back after a burn, and the verify job's report stage.
#include "job/verify_stages.h"

#include <memory>
#include <new>
#include <string>

#include "common/clock.h"
#include "image/report_check.h"
#include "job/job_messages.h"
#include "job/job_progress.h"
#include "job/upgrade_stages.h"
#include "protocol/stb_commands.h"

namespace stb {
namespace {

constexpr const char* BURN_NOT_ENDED_TEXT =
    "The burn has not ended: the receiver reported its end early and does not answer. Do not "
    "power it off!";
constexpr const char* NO_REPORT_TEXT =
    "Check after burn failed: the receiver does not answer the report query.";
constexpr const char* READ_BACK_FAILED_TEXT =
    "Read-back failed: the receiver did not send the flash it was asked for.";

// The refusal returned here carries no line code. Callers that hold a result code use only the
// message and return Outcome::Failure(rc) themselves, so the code is kept.
Outcome CheckFailed(const JobContext& job, const std::string& text) {
    job.events.ShowMessage({MessageOwner::Sheet, text, CAPTION_ERROR, MessageIcon::Stop});
    return Outcome::Refusal();
}

// After an early end the receiver may still be burning: it answers once it has ended.
ResultCode QueryReportAfterEarlyEnd(const JobContext& job, StbInfo& info) {
    const std::uint32_t start = TickCount();
    ResultCode rc = QueryReport(job, info);
    // The time is checked only between queries: one that fails at 59,900 ms is followed by
    // another, which may end past the limit.
    while (rc != RC_SUCCESS && TicksSince(start) < EARLY_BURN_END_WAIT_MS &&
           !job.control.StopRequested()) {
        rc = QueryReport(job, info);
    }
    return rc;
}

// Needs state.stbInfo as reported before the burn, because the plan was made from it. That is why
// ReportCheckStage reads the new report into a local and leaves the state alone.
bool ExpectedReportNow(const JobState& state, ExpectedReport& expected) {
    if (state.writeBootLoader) {
        return ExpectedReportAfterWholeImage(state.imageBytes, expected);
    }
    return ExpectedReportAfterPlan(state.plan, state.chunkTable, state.imageBytes, state.stbInfo,
                                   expected);
}

}  // namespace

Outcome ReportCheckStage(const JobContext& job) {
    const bool early = job.state.burnEndedEarly;
    StbInfo after{};
    if (const ResultCode rc =
            early ? QueryReportAfterEarlyEnd(job, after) : QueryReport(job, after);
        rc != RC_SUCCESS) {
        CheckFailed(job, early ? BURN_NOT_ENDED_TEXT : NO_REPORT_TEXT);
        return Outcome::Failure(rc);
    }
    job.events.ReceiverReported(after);
    ExpectedReport expected;
    if (!ExpectedReportNow(job.state, expected)) {
        return Outcome::Refusal();
    }
    // An empty text means the reports agree; any other text is shown as it stands.
    if (const std::string difference = CompareReport(expected, after); !difference.empty()) {
        return CheckFailed(job, difference);
    }
    return Outcome::Success();
}

// Splits on writeBootLoader as DownloadStage does: with it set, the image went out in one piece
// and no plan step was followed.
std::vector<WrittenSpan> SpansToReadBack(const JobState& state) {
    if (state.writeBootLoader) {
        return WholeImageSpans(state.imageBytes);
    }
    return PlanWrittenSpans(state.plan, state.chunkTable, state.imageBytes, state.stbInfo,
                            StartAddress(state));
}

Outcome ReadBackStage(const JobContext& job) {
    const std::vector<WrittenSpan> spans = SpansToReadBack(job.state);
    const std::uint64_t total = SpanBytes(spans);
    std::uint64_t done = 0;
    // One tally serves all spans. A mismatch does not end the loop, so the message at the end
    // covers the whole read-back.
    ByteDifference difference;
    for (const WrittenSpan& span : spans) {
        const std::uint32_t spanLength = span.length();
        // The nothrow form gives null when memory is short, which becomes a message instead of an
        // exception. Each span's buffer is freed before the next is allocated.
        std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[spanLength]);
        if (!buffer) {
            job.events.ShowMessage(
                {MessageOwner::Sheet, TEXT_NO_MEMORY_FOR_DUMP, CAPTION_ERROR, MessageIcon::None});
            return Outcome::Refusal();
        }
        // done is copied, so it stays at the bytes read before this span. With spans of 100 and
        // 300 bytes, the second reports from done 100, length 300, total 400.
        const ProgressCallback progress = [&job, done, length = spanLength, total](int percent) {
            job.events.StageProgress(JobStage::ReadBack,
                                     DownloadPosition(done, length, percent, total));
        };
        std::int32_t length = 0;
        const ResultCode rc = StbDump(job.session, buffer.get(), spanLength, length, progress,
                                      job.control.MakeCancelCheck(), span.flashOffset, spanLength);
        if (rc != RC_SUCCESS) {
            CheckFailed(job, READ_BACK_FAILED_TEXT);
            return Outcome::Failure(rc);
        }
        // The sign is tested first because the cast would turn -1 into 4294967295. A dump of
        // another length fails here, so CompareSpan sees only buffers whose reported length
        // matches the span.
        if (length < 0 || static_cast<std::uint32_t>(length) != spanLength) {
            CheckFailed(job, READ_BACK_FAILED_TEXT);
            return Outcome::Failure(RC_DUMP_LENGTH_ERROR);
        }
        CompareSpan(span, buffer.get(), difference);
        done += spanLength;
    }
    if (difference.count != 0) {
        return CheckFailed(job, ByteDifferenceText(difference));
    }
    return Outcome::Success();
}

// Stores the report in the state, since PlanTheWrite reads it from there. Unlike CollectInfoStage
// it neither takes a catalogue image nor calls CheckImageAgainstReceiver.
Outcome VerifyInfoStage(const JobContext& job) {
    JobState& state = job.state;
    if (const ResultCode rc = QueryReport(job, state.stbInfo); rc != RC_SUCCESS) {
        return Outcome::Failure(rc);
    }
    job.events.ReceiverReported(state.stbInfo);
    return PlanTheWrite(job);
}

}  // namespace stb
