// The diagnostic lines of one receiver session: a sink a caller may install (the command line's
// --verbose, the tests), and the printf-style formatting that every layer below the jobs uses.
// Each session holds its own log, so two jobs in one process never write into each other's.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace stb {

// Level and one formatted diagnostic text. Levels: 0 link and exchange, 2 bulk transfer.
using LogSink = std::function<void(int level, const std::string& text)>;

class DiagnosticLog {
  public:
    DiagnosticLog() = default;
    explicit DiagnosticLog(LogSink sink) : sink_(std::move(sink)) {}

    // Install before the session's job starts; the job's thread reads the sink unguarded.
    void SetSink(LogSink sink) { sink_ = std::move(sink); }

    // Writes one diagnostic text through the sink, if one is installed.
    template <typename... Args>
    void Line(int level, const char* format, Args... args) const {
        if (!sink_) {
            return;
        }
        const int size = std::snprintf(nullptr, 0, format, args...);
        if (size < 0) {
            return;
        }
        std::string text(static_cast<std::size_t>(size) + 1, '\0');
        std::snprintf(text.data(), text.size(), format, args...);
        text.pop_back();
        sink_(level, text);
    }

  private:
    LogSink sink_;
};

}  // namespace stb
