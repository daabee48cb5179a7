// The summaries of jobs: which fact speaks first, and the words for each.
#include "cli/job_summary.h"

#include "cli/exit_codes.h"
#include "image/compatibility.h"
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
        default:
            return std::string(JobStageName(stage));
    }
}

const char* NotDone(JobKind kind) {
    switch (kind) {
        case JobKind::Dump:
            return "not dumped";
        case JobKind::Verify:
            return "not verified";
        default:
            return "not upgraded";
    }
}

const char* Done(JobKind kind) {
    switch (kind) {
        case JobKind::Dump:
            return "dumped";
        case JobKind::Verify:
            return "verified";
        default:
            return "upgraded";
    }
}

// What to try after a refusal whose message says it all, by the message.
std::string HintForMessage(const std::string& text) {
    if (text == SLAVE_DATA_TEXT || text == BLOCK_NUMBER_TEXT) {
        return "choose --type allcode to write every chunk";
    }
    if (text == UPGRADE_BOOTLOADER_TEXT) {
        return "choose --type \"allcode + bootloader\" to write the newer boot loader too";
    }
    if (text == TEXT_CANNOT_WRITE_FILE || text == TEXT_CANNOT_OPEN_FILE ||
        text == TEXT_READ_FILE_ERROR) {
        return "check the file's folder, its permissions and the free space";
    }
    if (text == TEXT_NO_MEMORY_FOR_DUMP) {
        return "close other programs and run it again";
    }
    // What is left are the image's own refusals and the comparisons with the receiver.
    return "choose an image made for this receiver";
}

JobSummary Failed(std::string summary, std::string reason, std::string hint) {
    return {EXIT_REJECTED, std::move(summary), std::move(reason), std::move(hint)};
}

}  // namespace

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
                      facts.message->details, HintForMessage(facts.message->text));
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
