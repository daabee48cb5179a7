// Writes the trace lines; each line is flushed so a trace survives a killed simulator.
#include "sim/sim_trace.h"

namespace stb::sim {

// Writes each event as one timed line to an optional file. Times count from construction, not from
// Open. While no file is open both writers return at once, so callers need no check of their own;
// otherwise the mutex keeps lines from different threads whole.
SimTrace::SimTrace() : start_(std::chrono::steady_clock::now()) {}

SimTrace::~SimTrace() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool SimTrace::Open(const std::string& path) {
    if (path.empty()) {
        return true;
    }
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

double SimTrace::ElapsedMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
}

void SimTrace::Bytes(const char* direction, const std::uint8_t* bytes, std::size_t count) {
    if (file_ == nullptr || count == 0) {
        return;
    }
    // Taken before the time is read, so the times in the file do not run backwards when threads
    // compete.
    std::lock_guard lock(mutex_);
    std::fprintf(file_, "%.3f %s", ElapsedMs(), direction);
    for (std::size_t i = 0; i < count; ++i) {
        std::fprintf(file_, " %02X", bytes[i]);
    }
    std::fputc('\n', file_);
    std::fflush(file_);
}

void SimTrace::Line(const char* kind, const std::string& text) {
    if (file_ == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    std::fprintf(file_, "%.3f %s %s\n", ElapsedMs(), kind, text.c_str());
    std::fflush(file_);
}

}  // namespace stb::sim
