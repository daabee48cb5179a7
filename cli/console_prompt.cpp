// Messages on stderr, answers from stdin.
#include "cli/console_prompt.h"

#include <iostream>
#include <string>

namespace stb::cli {

void ConsolePrompt::ShowMessage(const Message& message) {
    std::cerr << message.text << '\n';
    if (!message.details.empty()) {
        std::cerr << "reason: " << message.details << '\n';
    }
}

bool ConsolePrompt::AskYesNo(const std::string& text) {
    std::cerr << text << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        return false;
    }
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

}  // namespace stb::cli
