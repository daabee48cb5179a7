// Which fact speaks first for a failed job, and so its class.
#include "job/failure_class.h"

#include "image/compatibility.h"
#include "image/image_acceptance.h"
#include "image/image_recheck.h"
#include "image/report_check.h"
#include "image/upgrade_plan.h"
#include "job/job_messages.h"

namespace stb {
namespace {

// A check after the burn, or a verify's comparison, that found the flash wrong (no code) or
// could not be carried out (a code).
FailureClass CheckClass(const JobFacts& facts) {
    if (facts.code) {
        return FailureClass::CheckUnanswered;
    }
    if (facts.kind == JobKind::Verify) {
        return FailureClass::ReceiverDiffers;
    }
    // Chunks lost behind the written place are no worn cell.
    return facts.message->text.starts_with(CHAIN_CUT_LEAD) ? FailureClass::ChainCut
                                                           : FailureClass::FlashKeptOtherBytes;
}

// A failure whose message says it all, by the stage and the message.
FailureClass MessageClass(const JobFacts& facts) {
    const std::string& text = facts.message->text;
    if (facts.failedStage == JobStage::ReportCheck || facts.failedStage == JobStage::ReadBack) {
        return CheckClass(facts);
    }
    if (facts.failedStage == JobStage::Dump && facts.code == RC_DUMP_LENGTH_ERROR) {
        return FailureClass::WrongDumpLength;
    }
    // A damaged chunk table in the receiver's report takes no single chunk either; "allcode"
    // writes the image's own layout, which needs none of the receiver's places.
    if (text == SLAVE_DATA_TEXT || text == BLOCK_NUMBER_TEXT || text == DAMAGED_CHUNK_TABLE_TEXT) {
        return FailureClass::ChunkListDiffers;
    }
    if (text == UPGRADE_BOOTLOADER_TEXT) {
        return FailureClass::OlderBootLoader;
    }
    // A dump's file is its output; an upgrade's or a verify's is the image.
    if (facts.kind == JobKind::Dump &&
        (text == TEXT_CANNOT_WRITE_FILE || text == CANNOT_OPEN_TEXT)) {
        return FailureClass::OutputFileFailed;
    }
    if (const std::optional<FailureClass> image = ImageRefusalClass(text)) {
        return *image;
    }
    if (text == TEXT_NO_MEMORY_FOR_DUMP || text == TEXT_JOB_FAULT) {
        return FailureClass::NoMemory;
    }
    // What is left are the comparisons with the receiver.
    return FailureClass::OtherReceiver;
}

}  // namespace

std::optional<FailureClass> ImageRefusalClass(const std::string& text) {
    if (text == WRONG_LENGTH_TEXT || text == ILLEGAL_FORMAT_TEXT) {
        return FailureClass::DamagedImage;
    }
    if (text == CANNOT_OPEN_TEXT || text == READ_FILE_ERROR_TEXT) {
        return FailureClass::UnreadableImage;
    }
    return std::nullopt;
}

std::optional<FailureClass> FailureOf(const JobFacts& facts) {
    if (facts.succeeded) {
        return std::nullopt;
    }
    if (facts.interrupted || facts.code == RC_USER_CANCELED) {
        return FailureClass::Cancelled;
    }
    if (facts.answeredNo) {
        return FailureClass::AnsweredNo;
    }
    if (facts.failedStage == JobStage::OpenPort) {
        return FailureClass::PortNotOpened;
    }
    if (facts.message) {
        return MessageClass(facts);
    }
    if (facts.failedStage == JobStage::Connect) {
        return facts.code == RC_TARGET_NOT_CONNECTED ? FailureClass::NoAnswer
                                                     : FailureClass::BadAnswer;
    }
    if (facts.failedStage == JobStage::Burn) {
        return FailureClass::BurnFailed;
    }
    return FailureClass::LineFailed;
}

bool RefusedBeforeSending(const JobFacts& facts) {
    const std::optional<FailureClass> failure = FailureOf(facts);
    if (!failure || facts.downloadStarted) {
        return false;
    }
    switch (*failure) {
        case FailureClass::AnsweredNo:
        case FailureClass::ChunkListDiffers:
        case FailureClass::OlderBootLoader:
        case FailureClass::OtherReceiver:
        case FailureClass::DamagedImage:
        case FailureClass::UnreadableImage:
            return true;
        case FailureClass::Cancelled:
        case FailureClass::PortNotOpened:
        case FailureClass::NoAnswer:
        case FailureClass::BadAnswer:
        case FailureClass::LineFailed:
        case FailureClass::BurnFailed:
        case FailureClass::CheckUnanswered:
        case FailureClass::FlashKeptOtherBytes:
        case FailureClass::ChainCut:
        case FailureClass::ReceiverDiffers:
        case FailureClass::WrongDumpLength:
        case FailureClass::OutputFileFailed:
        case FailureClass::NoMemory:
            break;
    }
    return false;
}

}  // namespace stb
