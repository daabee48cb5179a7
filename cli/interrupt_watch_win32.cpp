// Ctrl-C on Windows: the console calls its control handlers on a thread of its own. A handler
// takes no argument, so the watch that is alive is kept where the handler finds it; there is
// one console per process, and so one watch at a time.
#include "cli/interrupt_watch.h"

#include <windows.h>

#include <mutex>

namespace stb::cli {

struct InterruptWatch::Platform {
    // Held while a handler uses the watch, so that the watch cannot end under it.
    static inline std::mutex activeMutex;
    static inline InterruptWatch* active = nullptr;

    static BOOL WINAPI OnControl(DWORD event) {
        std::lock_guard<std::mutex> lock(activeMutex);
        InterruptWatch* watch = active;
        if (watch == nullptr) {
            return FALSE;  // the default: end the process
        }
        switch (event) {
            case CTRL_C_EVENT:
            case CTRL_BREAK_EVENT:
                watch->OnInterrupt();
                return TRUE;
            default:
                // Closing the console or logging off ends the process once this returns.
                watch->OnInterrupt();
                return FALSE;
        }
    }
};

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt, std::string notice)
    : onInterrupt_(std::move(onInterrupt)),
      notice_(std::move(notice)),
      platform_(std::make_unique<Platform>()) {
    {
        std::lock_guard<std::mutex> lock(Platform::activeMutex);
        Platform::active = this;
    }
    SetConsoleCtrlHandler(&Platform::OnControl, TRUE);
}

InterruptWatch::~InterruptWatch() {
    SetConsoleCtrlHandler(&Platform::OnControl, FALSE);
    std::lock_guard<std::mutex> lock(Platform::activeMutex);
    Platform::active = nullptr;
}

}  // namespace stb::cli
