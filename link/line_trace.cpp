// The trace file: timestamped lines under one lock, and the bound that ends it.
#include "link/line_trace.h"

#include <cstdio>

#include "common/utc_time.h"
#include "common/utf8_path.h"

namespace stb {
namespace {

constexpr int BYTES_PER_LINE = 32;
// Room kept below the bound for the line that ends the trace.
constexpr std::uint64_t END_LINE_ROOM = 256;

std::mutex programTraceMutex;
std::shared_ptr<LineTrace> programTrace;

}  // namespace

std::shared_ptr<LineTrace> LineTrace::Create(const std::string& path, std::string& why,
                                             std::uint64_t boundBytes) {
    std::ofstream file(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    if (!file) {
        why = "cannot write the trace file " + path;
        return nullptr;
    }
    std::shared_ptr<LineTrace> trace(new LineTrace(std::move(file), boundBytes));
    std::lock_guard<std::mutex> lock(trace->mutex_);
    trace->Put("# line trace begun " + UtcNow() + "; times in seconds since then; at most " +
               std::to_string(boundBytes) + " bytes\n");
    if (!trace->file_) {
        why = "cannot write the trace file " + path;
        return nullptr;
    }
    return trace;
}

LineTrace::LineTrace(std::ofstream file, std::uint64_t boundBytes)
    : file_(std::move(file)), boundBytes_(boundBytes) {}

std::string LineTrace::Stamp() const {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count();
    char text[32];
    std::snprintf(text, sizeof text, "%6lld.%06lld ", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000));
    return text;
}

void LineTrace::Put(const std::string& text) {
    if (ended_) {
        return;
    }
    if (written_ + text.size() + END_LINE_ROOM > boundBytes_) {
        const std::string last = Stamp() + "# trace ends: it reached its bound of " +
                                 std::to_string(boundBytes_) + " bytes; nothing after is traced\n";
        if (written_ + last.size() <= boundBytes_) {
            file_ << last;
        }
        ended_ = true;
    } else {
        file_ << text;
        written_ += text.size();
    }
    // Flushed line by line: a program that is stopped hard still leaves what it saw.
    file_.flush();
}

void LineTrace::Note(const std::string& port, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    Put(Stamp() + port + " " + text + "\n");
}

void LineTrace::Bytes(const std::string& port, Direction direction, const std::uint8_t* bytes,
                      int count) {
    if (count <= 0) {
        return;
    }
    std::string text;
    const std::string head = port + (direction == Direction::In ? " in  " : " out ");
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string stamp = Stamp();
    text += stamp + head + std::to_string(count) + ":";
    for (int i = 0; i < count; ++i) {
        if (i > 0 && i % BYTES_PER_LINE == 0) {
            text +=
                "\n" + std::string(stamp.size() + head.size(), ' ') + "+" + std::to_string(i) + ":";
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", bytes[i]);
        text += hex;
    }
    text += "\n";
    Put(text);
}

bool LineTrace::Ended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

void SetProgramLineTrace(std::shared_ptr<LineTrace> trace) {
    std::lock_guard<std::mutex> lock(programTraceMutex);
    programTrace = std::move(trace);
}

std::shared_ptr<LineTrace> ProgramLineTrace() {
    std::lock_guard<std::mutex> lock(programTraceMutex);
    return programTrace;
}

}  // namespace stb
