// One short line per failure class: it must fit the single line the pages have room for. A
// cancel has none: it closes the wizard.
#include "ui/wizard/failure_words.h"

namespace stb {
namespace {

constexpr FailureWords WIZARD_LINES[] = {
    {FailureClass::AnsweredNo, "Nothing sent: answered No — choose \"allcode\""},
    {FailureClass::PortNotOpened, "Port busy or absent — choose another port"},
    {FailureClass::NoAnswer, "No answer — power the receiver on, try again"},
    {FailureClass::BadAnswer, "No proper answer — check cable and boot loader"},
    {FailureClass::LineFailed, "Receiver lost — check the cable and its power"},
    {FailureClass::BurnFailed, "Keep it powered and try again with \"allcode\""},
    {FailureClass::CheckUnanswered, "Check unanswered — keep it powered, try again"},
    {FailureClass::FlashKeptOtherBytes, "Flash may be worn — try again, then repair it"},
    {FailureClass::ChainCut, "Chunks behind it lost — upgrade with \"allcode\""},
    {FailureClass::ReceiverDiffers, "The receiver holds other data — upgrade it"},
    {FailureClass::WrongDumpLength, "Wrong length announced — dump again"},
    {FailureClass::ChunkListDiffers, "Nothing sent: chunks differ — choose \"allcode\""},
    {FailureClass::OlderBootLoader, "Nothing sent — choose \"allcode + bootloader\""},
    {FailureClass::OtherReceiver, "Nothing sent — choose an image for this receiver"},
    {FailureClass::DamagedImage, "Nothing sent: image damaged — copy it again"},
    {FailureClass::UnreadableImage, "Image unreadable — check its path and rights"},
    {FailureClass::OutputFileFailed, "File not written — check folder and free space"},
    {FailureClass::NoMemory, "Out of memory — close other programs"},
};

// A refusal's own line where the class's line does not say already that nothing was sent.
constexpr FailureWords REFUSAL_LINES[] = {
    {FailureClass::UnreadableImage, "Nothing sent: image unreadable — check its path"},
};

}  // namespace

// A cancel has no row above, and nothing here checks for that: the empty result the header
// promises rests on WordsFor. A new failure class needs its own row to be explained.
std::string WizardFailureLine(FailureClass failure) {
    return WordsFor(WIZARD_LINES, failure);
}

std::string WizardRefusalLine(FailureClass failure) {
    const std::string own = WordsFor(REFUSAL_LINES, failure);
    return own.empty() ? WizardFailureLine(failure) : own;
}

}  // namespace stb
