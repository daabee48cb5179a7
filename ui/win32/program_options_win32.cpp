// The window programs' command line on Windows.
#include "ui/win32/program_options_win32.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "build_info.h"
#include "common/windows_text.h"
#include "ui/wizard/window_arguments.h"

namespace stb {
namespace {

std::vector<std::string> Arguments() {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; words != nullptr && i < count; ++i) {
        arguments.push_back(Utf8FromWide(words[i]));
    }
    LocalFree(words);
    return arguments;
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

// On the standard handle given (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE), else as said above.
void Answer(const char* name, const std::string& text, DWORD standard) {
    if (WriteAll(GetStdHandle(standard), text)) {
        return;
    }
    // A window program started from a console window has no standard output of its own.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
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
                MB_OK | (standard == STD_ERROR_HANDLE ? MB_ICONHAND : MB_ICONINFORMATION));
}

}  // namespace

std::optional<int> TakeWindowArguments(const char* name, const char* description) {
    const WindowArguments arguments = ParseWindowArguments(Arguments());
    if (!arguments.error.empty()) {
        Answer(name, WindowUsageError(name, arguments.error), STD_ERROR_HANDLE);
        return WINDOW_USAGE_EXIT;
    }
    if (arguments.version) {
        Answer(name, VersionText(name), STD_OUTPUT_HANDLE);
        return EXIT_SUCCESS;
    }
    if (arguments.help) {
        Answer(name, WindowProgramHelp(name, description), STD_OUTPUT_HANDLE);
        return EXIT_SUCCESS;
    }
    std::string why;
    if (!StartRequestedTrace(arguments, why)) {
        Answer(name, WindowUsageError(name, why), STD_ERROR_HANDLE);
        return WINDOW_USAGE_EXIT;
    }
    return std::nullopt;
}

}  // namespace stb
