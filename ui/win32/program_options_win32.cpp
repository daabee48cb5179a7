// --help and --version on Windows.
#include "ui/win32/program_options_win32.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "build_info.h"
#include "common/windows_text.h"

namespace stb {
namespace {

// Looks through the command line's words in order, and the first recognised option decides the
// answer. Its text goes down a chain of outputs, each tried only when the one before did not take
// the whole text, with a box as the last. When no word matches, nothing is shown and the caller
// learns that it should carry on.
std::vector<std::wstring> Arguments() {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    // Word 0 is the program itself. A failed split leaves words null, so the list stays empty and
    // no option is found.
    for (int i = 1; words != nullptr && i < count; ++i) {
        arguments.emplace_back(words[i]);
    }
    // The array and its strings are one block, freed once the words are copied; null is accepted.
    LocalFree(words);
    return arguments;
}

std::string HelpText(const char* name, const char* description) {
    return std::string("Usage: ") + name + " [options]\n" + description +
           "\n\nOptions:\n"
           "  -h, --help     Displays help on commandline options.\n"
           "  -v, --version  Displays version information.\n";
}

std::string VersionText(const char* name) {
    return std::string(name) + " " + BUILD_VERSION + "\n";
}

// GetStdHandle may give null as well as INVALID_HANDLE_VALUE. A short write counts as failure, so
// the caller tries its next output.
bool WriteAll(HANDLE output, const std::string& text) {
    DWORD written = 0;
    return output != nullptr && output != INVALID_HANDLE_VALUE &&
           WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

void Answer(const char* name, const std::string& text) {
    if (WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), text)) {
        return;
    }
    // A window program started from a console window has no standard output of its own.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        // A console that could not be opened fails here too, which leads on to the box.
        const bool written = WriteAll(console, text);
        if (console != INVALID_HANDLE_VALUE) {
            CloseHandle(console);
        }
        FreeConsole();
        if (written) {
            return;
        }
    }
    MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(name).c_str(),
                MB_OK | MB_ICONINFORMATION);
}

}  // namespace

bool AnswerHelpAndVersion(const char* name, const char* description) {
    // With "-v --help" only the version is answered.
    for (const std::wstring& argument : Arguments()) {
        if (argument == L"-v" || argument == L"--version") {
            Answer(name, VersionText(name));
            return true;
        }
        if (argument == L"-h" || argument == L"--help" || argument == L"/?") {
            Answer(name, HelpText(name, description));
            return true;
        }
    }
    return false;
}

}  // namespace stb
