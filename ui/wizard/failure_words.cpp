// One short line per failure class: it must fit the single line the pages have room for. A
// cancel has none: it closes the wizard.
#include "ui/wizard/failure_words.h"

namespace stb {

std::string WizardFailureLine(FailureClass failure) {
    switch (failure) {
        case FailureClass::Cancelled:
            return "";
        case FailureClass::AnsweredNo:
            return "Nothing sent: answered No — choose \"allcode\"";
        case FailureClass::PortNotOpened:
            return "Port busy or absent — choose another port";
        case FailureClass::NoAnswer:
            return "No answer — power the receiver on, try again";
        case FailureClass::BadAnswer:
            return "No proper answer — check cable and boot loader";
        case FailureClass::LineFailed:
            return "Receiver lost — check the cable and its power";
        case FailureClass::BurnFailed:
            return "Keep it powered and try again with \"allcode\"";
        case FailureClass::CheckUnanswered:
            return "Check unanswered — keep it powered, try again";
        case FailureClass::FlashKeptOtherBytes:
            return "Flash may be worn — try again, then repair it";
        case FailureClass::ChainCut:
            return "Chunks behind it lost — upgrade with \"allcode\"";
        case FailureClass::ReceiverDiffers:
            return "The receiver holds other data — upgrade it";
        case FailureClass::WrongDumpLength:
            return "Wrong length announced — dump again";
        case FailureClass::ChunkListDiffers:
            return "Nothing sent: chunks differ — choose \"allcode\"";
        case FailureClass::OlderBootLoader:
            return "Nothing sent — choose \"allcode + bootloader\"";
        case FailureClass::OtherReceiver:
            return "Nothing sent — choose an image for this receiver";
        case FailureClass::DamagedImage:
            return "Nothing sent: image damaged — copy it again";
        case FailureClass::UnreadableImage:
            return "Image unreadable — check its path and rights";
        case FailureClass::OutputFileFailed:
            return "File not written — check folder and free space";
        case FailureClass::NoMemory:
            return "Out of memory — close other programs";
    }
    return "";
}

std::string WizardRefusalLine(FailureClass failure) {
    // The one class whose line does not say already that nothing was sent.
    if (failure == FailureClass::UnreadableImage) {
        return "Nothing sent: image unreadable — check its path";
    }
    return WizardFailureLine(failure);
}

}  // namespace stb
