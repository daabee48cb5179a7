// The summaries of jobs: the command line's words for each failure class.
#include "cli/job_summary.h"

#include <optional>

#include "cli/exit_codes.h"
#include "common/printable_text.h"
#include "job/failure_class.h"
#include "protocol/handshake.h"
#include "protocol/result_messages.h"

namespace stb::cli {
namespace {

// A stage in the words of a sentence; stages without words of their own go by their name.
std::string StageWords(JobStage stage) {
    // LoadImage, ReportCheck and ReadBack leave the switch by break and take the name from
    // JobStageName below. There is no default label, so a compiler that checks enum switches can
    // point out a new stage that was given no words here.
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

// Gives the opening of a failure's summary; Summarize puts a colon and the cause behind it, as in
// "not dumped: " and the message's text. Upgrade leaves the switch for the last return, which also
// gives the function a value on each path.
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

// The success words stay bare here because Summarize passes them through WithBasis, together with
// the facts' basis, before they become the summary.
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

// What to try after a failure of each class; nothing after a cancel, which was asked for.
const char* Hint(FailureClass failure) {
    // Each path returns a string literal, the one after the switch included. Callers build a
    // std::string straight from the result, which a null pointer would not allow, so "no advice"
    // has to stay an empty string.
    switch (failure) {
        // The one cancel that does need advice, an echo download left open, gets ECHO_CANCEL_HINT
        // in Summarize instead, because the class alone does not tell the generation or how far
        // the job came.
        case FailureClass::Cancelled:
            return "";
        case FailureClass::AnsweredNo:
            return "--type allcode writes the image's own layout; --yes writes the chunk into the "
                   "receiver's";
        case FailureClass::PortNotOpened:
            return "check the port's name (`stbflash ports` lists them) and that no other program "
                   "uses it";
        case FailureClass::NoAnswer:
            return "power the receiver on while stbflash is waiting";
        case FailureClass::BadAnswer:
            return "check the cable and that the receiver is in its boot loader";
        case FailureClass::LineFailed:
            return "check the cable and the receiver's power, then run it again";
        case FailureClass::BurnFailed:
            return "keep the receiver powered and run the upgrade again with --type allcode";
        case FailureClass::CheckUnanswered:
            return "keep the receiver powered; once it answers again, `stbflash verify` with this "
                   "image shows what it holds";
        case FailureClass::FlashKeptOtherBytes:
            return "the receiver kept other bytes than it was sent: its flash may be worn — run "
                   "the upgrade again, and if it fails again, replace or repair the receiver's "
                   "flash";
        case FailureClass::ChainCut:
            return "the receiver no longer lists the chunks behind the place written: keep it "
                   "powered and run the upgrade again with --type allcode, which writes every "
                   "chunk and their links";
        case FailureClass::ReceiverDiffers:
            return "the receiver holds other data than this image: upgrade it with the image";
        case FailureClass::WrongDumpLength:
            return "the receiver announced a wrong length: run the dump again, and if it repeats, "
                   "check the cable";
        case FailureClass::ChunkListDiffers:
            return "choose --type allcode to write every chunk";
        case FailureClass::OlderBootLoader:
            return "choose --type \"allcode + bootloader\" to write the newer boot loader too";
        case FailureClass::OtherReceiver:
            return "choose an image made for this receiver";
        case FailureClass::DamagedImage:
            return "the image file is damaged or incomplete: copy it again from its source";
        case FailureClass::UnreadableImage:
            return "check the image's path and that it may be read";
        case FailureClass::OutputFileFailed:
            return "check the file's folder, its permissions and the free space";
        case FailureClass::NoMemory:
            return "close other programs and run it again";
    }
    return "";
}

// The echo generation is told nothing of a cancel: it waits on for the rest of the download and
// takes whatever comes next for its data, the next job's handshake too.
constexpr const char* ECHO_CANCEL_HINT =
    "the receiver waits on for the rest of the download: switch it off and on before the next "
    "job";

// All three facts are needed. A cancel during the handshake has downloadStarted false and gives no
// advice, and once the burn has started the download is no longer open. Other generations never
// get this hint.
bool EchoDownloadLeftOpen(const JobFacts& facts) {
    return facts.generation == ProtocolGeneration::Echo && facts.downloadStarted &&
           !facts.burnStarted;
}

// The reason may quote the image's or the receiver's texts: their bytes are escaped as `info`
// shows them, so that none acts on the terminal.
JobSummary Failed(std::string summary, const std::string& reason, std::string hint) {
    // Summarize makes its failures here, so they share EXIT_REJECTED; only a cancel is built by
    // hand with an exit code of its own. An empty reason or hint is allowed, and SummaryLine then
    // leaves that part out.
    return {EXIT_REJECTED, std::move(summary), PrintableText(reason), std::move(hint)};
}

}  // namespace

// Goes through the same table as a job's failures, so an image refused before any job starts
// brings the same advice as one refused within it.
std::string ImageRefusalHint(const Message& refusal) {
    return Hint(ClassOfCause(refusal.cause));
}

// FailureOf alone decides between success and failure; the switch then only picks the wording.
// Classes with a sentence of their own return inside the switch, and the rest break out to the
// message-based return at the end. A new class needs a place in this switch and in Hint.
JobSummary Summarize(const JobFacts& facts) {
    const std::optional<FailureClass> failure = FailureOf(facts);
    if (!failure) {
        return {EXIT_OK, WithBasis(Done(facts.kind), facts.basis), "", ""};
    }
    // Stays empty when the job ended without a result code, and the summary line then shows no
    // parentheses.
    const std::string reason = facts.code ? ResultTextOrNumber(*facts.code) : "";
    // Used by the burn and line failures: a failed stage of Burn gives "the burn failed", and no
    // known stage gives "the job failed".
    const std::string stage = facts.failedStage ? StageWords(*facts.failedStage) : "the job";
    const std::string hint = Hint(*failure);
    switch (*failure) {
        case FailureClass::Cancelled:
            // A cancel bypasses Failed so that scripts can tell it from a failure by the exit
            // code. The middle text states what was left untouched, which depends on the job's
            // kind. The reason is empty even if the facts hold a code.
            return {EXIT_INTERRUPTED,
                    facts.kind == JobKind::Dump     ? "cancelled — no file was written"
                    : facts.kind == JobKind::Verify ? "cancelled — nothing was written"
                                                    : "cancelled — nothing was burnt",
                    "", EchoDownloadLeftOpen(facts) ? ECHO_CANCEL_HINT : ""};
        // The reason is left empty because the summary already says why the job stopped.
        case FailureClass::AnsweredNo:
            return Failed(std::string(NotDone(facts.kind)) +
                              ": the receiver's chunk list differs from the image's and the "
                              "question was answered No",
                          "", hint);
        // The message is tested here, unlike at the end of this function, so this class also works
        // without one and then shows no reason.
        case FailureClass::PortNotOpened:
            // The port's box carries the system's reason as its details.
            return Failed("cannot open " + facts.port, facts.message ? facts.message->details : "",
                          hint);
        // The count comes from the protocol's own constant, so the sentence follows a change of
        // the number of tries.
        case FailureClass::NoAnswer:
            return Failed("no answer on " + facts.port + " within the handshake's " +
                              std::to_string(HANDSHAKE_TRIES) + " tries",
                          reason, hint);
        case FailureClass::BadAnswer:
            return Failed("no proper answer on " + facts.port, reason, hint);
        // Both classes share the sentence and differ only in the hint: a burn failure advises
        // keeping the power on and upgrading again, a line failure checking the cable and the
        // power first.
        case FailureClass::BurnFailed:
        case FailureClass::LineFailed:
            return Failed(stage + " failed", reason, hint);
        // These classes require facts.message to be set, as the return below dereferences it
        // unconditionally. A class that can arise without a message needs a case of its own above.
        case FailureClass::CheckUnanswered:
        case FailureClass::FlashKeptOtherBytes:
        case FailureClass::ChainCut:
        case FailureClass::ReceiverDiffers:
        case FailureClass::WrongDumpLength:
        case FailureClass::ChunkListDiffers:
        case FailureClass::OlderBootLoader:
        case FailureClass::OtherReceiver:
        case FailureClass::DamagedImage:
        case FailureClass::UnreadableImage:
        case FailureClass::OutputFileFailed:
        case FailureClass::NoMemory:
            break;
    }
    // The classes that come with a message: its text is the summary.
    return Failed(std::string(NotDone(facts.kind)) + ": " + facts.message->text,
                  facts.message->details, hint);
}

// Joins only the parts that are there: summary "S", reason "R" and hint "H" give "S (R) — H",
// without a reason "S — H", and a success is the summary alone. A cancel's summary has a dash of
// its own, so with the echo hint the line holds two.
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

}  // namespace stb::cli
