// Which fact speaks first for a failed job, and so its class.
#include "job/failure_class.h"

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
    return facts.message->cause == FailureCause::ChainCut ? FailureClass::ChainCut
                                                          : FailureClass::FlashKeptOtherBytes;
}

// A failure that came with a message: by the stage, then by the cause the message carries.
FailureClass MessageClass(const JobFacts& facts) {
    if (facts.failedStage == JobStage::ReportCheck || facts.failedStage == JobStage::ReadBack) {
        return CheckClass(facts);
    }
    if (facts.failedStage == JobStage::Dump && facts.code == RC_DUMP_LENGTH_ERROR) {
        return FailureClass::WrongDumpLength;
    }
    return ClassOfCause(facts.message->cause);
}

}  // namespace

FailureClass ClassOfCause(FailureCause cause) {
    switch (cause) {
        case FailureCause::UnreadableImage:
            return FailureClass::UnreadableImage;
        case FailureCause::DamagedImage:
            return FailureClass::DamagedImage;
        case FailureCause::ChunkListDiffers:
            return FailureClass::ChunkListDiffers;
        case FailureCause::OlderBootLoader:
            return FailureClass::OlderBootLoader;
        case FailureCause::ChainCut:
            return FailureClass::ChainCut;
        case FailureCause::OutputFileFailed:
            return FailureClass::OutputFileFailed;
        case FailureCause::NoMemory:
            return FailureClass::NoMemory;
        case FailureCause::OtherReceiver:
        case FailureCause::None:
            break;
    }
    return FailureClass::OtherReceiver;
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
