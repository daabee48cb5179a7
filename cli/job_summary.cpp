// The summaries of jobs: which fact speaks first, and the words for each.
#include "cli/job_summary.h"

#include "cli/exit_codes.h"
#include "common/printable_text.h"
#include "image/compatibility.h"
#include "image/image_acceptance.h"
#include "image/image_recheck.h"
#include "image/upgrade_plan.h"
#include "job/job_messages.h"
#include "protocol/handshake.h"
#include "protocol/result_messages.h"

namespace stb::cli {
namespace {

// A stage in the words of a sentence; stages without words of their own go by their name.
std::string StageWords(JobStage stage) {
    switch (stage) {
        case JobStage::OpenPort:
            return "opening the port";
        case JobStage::Connect:
            return "the handshake";
        case JobStage::CollectInfo:
            return "collecting the receiver's information";
        case JobStage::SetAddress:
            return "setting the start address";
        case JobStage::Download:
            return "the download";
        case JobStage::Burn:
            return "the burn";
        case JobStage::Dump:
            return "the dump";
        case JobStage::LoadImage:
        case JobStage::ReportCheck:
        case JobStage::ReadBack:
            break;
    }
    return std::string(JobStageName(stage));
}

const char* NotDone(JobKind kind) {
    switch (kind) {
        case JobKind::Dump:
            return "not dumped";
        case JobKind::Verify:
            return "not verified";
        case JobKind::Upgrade:
            break;
    }
    return "not upgraded";
}

const char* Done(JobKind kind) {
    switch (kind) {
        case JobKind::Dump:
            return "dumped";
        case JobKind::Verify:
            return "verified";
        case JobKind::Upgrade:
            break;
    }
    return "upgraded";
}

constexpr const char* FILE_HINT = "check the file's folder, its permissions and the free space";
constexpr const char* IMAGE_FILE_HINT = "check the image's path and that it may be read";
constexpr const char* DAMAGED_IMAGE_HINT =
    "the image file is damaged or incomplete: copy it again from its source";
constexpr const char* WORN_FLASH_HINT =
    "the receiver kept other bytes than it was sent: its flash may be worn — run the upgrade "
    "again, and if it fails again, replace or repair the receiver's flash";
constexpr const char* UNANSWERED_CHECK_HINT =
    "keep the receiver powered; once it answers again, `stbflash verify` with this image shows "
    "what it holds";
constexpr const char* VERIFY_MISMATCH_HINT =
    "the receiver holds other data than this image: upgrade it with the image";
constexpr const char* WRONG_DUMP_LENGTH_HINT =
    "the receiver announced a wrong length: run the dump again, and if it repeats, check the "
    "cable";
constexpr const char* OTHER_IMAGE_HINT = "choose an image made for this receiver";

// What to try after a check after the burn, or a verify's comparison, found the flash wrong
// (refused) or could not be carried out (a code).
std::string HintForCheck(const JobFacts& facts) {
    if (facts.code) {
        return UNANSWERED_CHECK_HINT;
    }
    return facts.kind == JobKind::Verify ? VERIFY_MISMATCH_HINT : WORN_FLASH_HINT;
}

// What to try after a refusal whose message says it all, by the stage and the message.
std::string HintForMessage(const JobFacts& facts) {
    const std::string& text = facts.message->text;
    if (facts.failedStage == JobStage::ReportCheck || facts.failedStage == JobStage::ReadBack) {
        return HintForCheck(facts);
    }
    if (facts.failedStage == JobStage::Dump && facts.code == RC_DUMP_LENGTH_ERROR) {
        return WRONG_DUMP_LENGTH_HINT;
    }
    if (text == SLAVE_DATA_TEXT || text == BLOCK_NUMBER_TEXT) {
        return "choose --type allcode to write every chunk";
    }
    if (text == UPGRADE_BOOTLOADER_TEXT) {
        return "choose --type \"allcode + bootloader\" to write the newer boot loader too";
    }
    // A dump's file is its output; an upgrade's or a verify's is the image.
    if (facts.kind == JobKind::Dump &&
        (text == TEXT_CANNOT_WRITE_FILE || text == CANNOT_OPEN_TEXT)) {
        return FILE_HINT;
    }
    if (const std::string hint = ImageRefusalHint(text); !hint.empty()) {
        return hint;
    }
    if (text == TEXT_NO_MEMORY_FOR_DUMP) {
        return "close other programs and run it again";
    }
    // What is left are the comparisons with the receiver.
    return OTHER_IMAGE_HINT;
}

// The reason may quote the image's or the receiver's texts: their bytes are escaped as `info`
// shows them, so that none acts on the terminal.
JobSummary Failed(std::string summary, const std::string& reason, std::string hint) {
    return {EXIT_REJECTED, std::move(summary), PrintableText(reason), std::move(hint)};
}

}  // namespace

std::string ImageRefusalHint(const std::string& text) {
    if (text == WRONG_LENGTH_TEXT || text == ILLEGAL_FORMAT_TEXT) {
        return DAMAGED_IMAGE_HINT;
    }
    if (text == CANNOT_OPEN_TEXT || text == READ_FILE_ERROR_TEXT) {
        return IMAGE_FILE_HINT;
    }
    return "";
}

JobSummary Summarize(const JobFacts& facts) {
    if (facts.succeeded) {
        return {EXIT_OK, WithBasis(Done(facts.kind), facts.basis), "", ""};
    }
    if (facts.interrupted || facts.code == RC_USER_CANCELED) {
        return {EXIT_INTERRUPTED,
                facts.kind == JobKind::Dump     ? "cancelled — no file was written"
                : facts.kind == JobKind::Verify ? "cancelled — nothing was written"
                                                : "cancelled — nothing was burnt",
                "", ""};
    }
    if (facts.answeredNo) {
        return Failed(std::string(NotDone(facts.kind)) +
                          ": the receiver's chunk list differs from the image's and the "
                          "question was answered No",
                      "",
                      "--type allcode writes the image's own layout; --yes writes the chunk "
                      "into the receiver's");
    }
    if (facts.failedStage == JobStage::OpenPort) {
        return Failed("cannot open " + facts.port,
                      facts.message ? facts.message->details : facts.portOpenError,
                      "check the port's name (`stbflash ports` lists them) and that no other "
                      "program uses it");
    }
    if (facts.message) {
        return Failed(std::string(NotDone(facts.kind)) + ": " + facts.message->text,
                      facts.message->details, HintForMessage(facts));
    }
    const std::string reason = facts.code ? ResultTextOrNumber(*facts.code) : "";
    if (facts.failedStage == JobStage::Connect) {
        if (facts.code == RC_TARGET_NOT_CONNECTED) {
            return Failed("no answer on " + facts.port + " within the handshake's " +
                              std::to_string(HANDSHAKE_TRIES) + " tries",
                          reason, "power the receiver on while stbflash is waiting");
        }
        return Failed("no proper answer on " + facts.port, reason,
                      "check the cable and that the receiver is in its boot loader");
    }
    const std::string stage = facts.failedStage ? StageWords(*facts.failedStage) : "the job";
    if (facts.failedStage == JobStage::Burn) {
        return Failed(stage + " failed", reason,
                      "keep the receiver powered and run the upgrade again with --type allcode");
    }
    return Failed(stage + " failed", reason,
                  "check the cable and the receiver's power, then run it again");
}

std::string SummaryLine(const JobSummary& summary) {
    std::string line = summary.summary;
    if (!summary.reason.empty()) {
        line += " (" + summary.reason + ")";
    }
    if (!summary.hint.empty()) {
        line += " — " + summary.hint;
    }
    return line;
}

void JobFactsRecorder::JobStarted(const JobStart& start) {
    facts_ = JobFacts{};
    facts_.kind = start.kind;
    facts_.port = start.portDevice;
}

void JobFactsRecorder::StageStarted(JobStage stage) {
    if (stage == JobStage::Burn) {
        facts_.burnStarted = true;
    }
}

void JobFactsRecorder::StageFinished(JobStage stage) {
    facts_.basis.Finished(stage);
}

void JobFactsRecorder::StageFailed(JobStage stage, const Outcome& outcome) {
    if (!facts_.failedStage) {
        facts_.failedStage = stage;
        facts_.code = outcome.code;
    }
}

void JobFactsRecorder::QuestionAnswered(const std::string&, bool yes) {
    facts_.answeredNo = !yes;
}

void JobFactsRecorder::JobEnded(JobKind, const Outcome& outcome) {
    facts_.succeeded = outcome.succeeded;
    if (!outcome.succeeded && !facts_.code) {
        facts_.code = outcome.code;
    }
}

void JobFactsRecorder::ShowMessage(const Message& message) {
    if (!facts_.message) {
        facts_.message = message;
    }
}

}  // namespace stb::cli
