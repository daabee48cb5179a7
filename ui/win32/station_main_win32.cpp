// stbflash-station.exe: the station window on Windows, until it is closed. Its options are
// --help, --version and --trace FILE.
#include <windows.h>

#include <cstdlib>
#include <optional>

#include "ui/station/station_texts.h"
#include "ui/win32/program_options_win32.h"
#include "ui/win32/station_window_win32.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int show) {
    if (const std::optional<int> ended =
            stb::TakeWindowArguments(stb::STATION_TITLE, stb::STATION_DESCRIPTION)) {
        return *ended;
    }
    stb::StationWindowWin32 window(instance);
    if (window.hwnd() == nullptr) {
        return EXIT_FAILURE;
    }
    ShowWindow(window.hwnd(), show);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab and the arrow keys move between the controls as in a dialog.
        if (!IsDialogMessageW(window.hwnd(), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return EXIT_SUCCESS;
}
