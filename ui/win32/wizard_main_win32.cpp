// stbflash-wizard.exe: the three-page upgrade wizard on Windows. Its options are --help,
// --version and --trace FILE.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "ui/win32/program_options_win32.h"
#include "ui/win32/wizard_face_win32.h"
#include "ui/wizard/wizard_logic.h"
#include "ui/wizard/wizard_texts.h"

namespace {

// Pixels at the screen's own density rather than stretched by the system.
void AwareOfDisplayDensity() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    const auto setContext = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, or the older system-wide awareness.
    if (setContext == nullptr || !setContext(reinterpret_cast<HANDLE>(-4))) {
        SetProcessDPIAware();
    }
}

}  // namespace

int main() {
    if (const std::optional<int> ended =
            stb::TakeWindowArguments(stb::APPLICATION_TITLE, stb::WIZARD_DESCRIPTION)) {
        return *ended;
    }
    AwareOfDisplayDensity();
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // On the heap: a job's thread that will not end keeps it, and the program leaves without it.
    auto face = std::make_unique<stb::Win32WizardFace>(GetModuleHandleW(nullptr));
    face->Run();
    if (!face->logic().StopWorker(stb::WORKER_STOP_WAIT_MS)) {
        face.release();
        std::_Exit(EXIT_SUCCESS);
    }
    return EXIT_SUCCESS;
}
