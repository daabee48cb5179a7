// Callback types that long operations take, and the process-wide diagnostic sink.
// Progress and cancel carry their own context (std::function) so that no caller needs a global
// to reach its view; the log sink stays a printf-style function pointer, null unless installed.
#pragma once

#include <atomic>
#include <functional>

namespace stb {

// Called with a percentage from 0 to 100.
using ProgressCallback = std::function<void(int percent)>;

// A long operation stops with RC_USER_CANCELED when this returns exactly 1.
using CancelCheck = std::function<int()>;

// Diagnostic sink: level, printf format, arguments. Levels: 0 link and exchange, 2 bulk transfer.
using LogCallback = void (*)(int level, const char* format, ...);

// The installed sink; null at program start. Only the command line's --verbose and tests set it.
extern std::atomic<LogCallback> g_logCallback;

// Writes one diagnostic line through the installed sink, if any.
template <typename... Args>
void LogLine(int level, const char* format, Args... args) {
    if (LogCallback sink = g_logCallback.load()) {
        sink(level, format, args...);
    }
}

}  // namespace stb
