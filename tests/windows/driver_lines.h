// The lines wizard_driver.exe reads and prints: texts whose line breaks are written "\n", so that
// each step and each reading stays on one line. Shared by the driver and the tests that read it.
#pragma once

#include <string>

namespace stb::test {

inline std::string EscapedLineBreaks(const std::string& text) {
    std::string out;
    for (const char letter : text) {
        if (letter == '\n') {
            out += "\\n";
        } else if (letter != '\r') {
            out += letter;
        }
    }
    return out;
}

inline std::string UnescapedLineBreaks(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace stb::test
