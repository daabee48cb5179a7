// Messages on stderr, answers from stdin, and the reason line under a refused image.
#include "cli/console_prompt.h"

#include <iostream>
#include <string>

#include "common/printable_text.h"

namespace stb::cli {

void ConsolePrompt::ShowMessage(const Message& message) {
    std::cerr << message.text << '\n';
    if (!message.details.empty()) {
        // It may quote the image's texts.
        std::cerr << "reason: " << PrintableText(message.details) << '\n';
    }
}

bool ConsolePrompt::AskYesNo(const std::string& text) {
    std::cerr << text << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        return false;
    }
    // Only the first byte counts: "yes" and "yellow" both agree, while an empty line or " y" with
    // a leading space is a No.
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// Tries the reasons in order and prints at most one. When the file opened, has an accepted length
// and its chain shows no fault, nothing is printed and the message shown before stands alone.
void PrintRejectionReason(const ImageInspection& seen) {
    if (!seen.openError.empty()) {
        std::cerr << "reason: " << seen.openError << "\n";
    } else if (seen.verdict == ImageVerdict::WrongLength) {
        std::cerr << "reason: the file holds " << seen.fileLength << " bytes; an image holds "
                  << IMAGE_SIZE_2M << " or " << IMAGE_SIZE_4M << "\n";
    } else if (seen.chain.fault != ChainFault::None) {
        std::cerr << "reason: " << ChainFaultText(seen.chain) << "\n";
    }
}

}  // namespace stb::cli
