// Progress figures and their text.
#include "job/progress_figures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace stb {
namespace {

// Turns a sample of a stage's progress into amount done, rate and time left, and these into short
// ranked texts joined on one line. The samples come from ProgressTracker, which holds the stage's
// start and its latest line counts. Starting a stage clears those counts, so line bytes must be
// told after the start, and times passed in must come from one clock.
constexpr int PERCENT_MAX = 100;
constexpr std::uint64_t MS_PER_SECOND = 1000;
constexpr std::uint64_t BYTES_PER_KIB = 1024;
constexpr std::uint64_t SECONDS_PER_MINUTE = 60;
constexpr std::uint64_t SECONDS_PER_HOUR = 3600;
// Before this much time and data a rate says more about the first block than about the line.
constexpr std::uint64_t MIN_RATE_MS = 500;
constexpr const char* FIELD_SEPARATOR = ", ";

// Ranks: what the percent already says goes first, what tells the person when to come back
// stays longest.
constexpr int RANK_BYTES = 0;
constexpr int RANK_RATE = 1;
constexpr int RANK_RETRIES = 2;
constexpr int RANK_LEFT = 3;

}  // namespace

ProgressFigures FiguresOf(const ProgressSample& sample) {
    ProgressFigures figures;
    const int percent = std::clamp(sample.percent, 0, PERCENT_MAX);
    figures.doneBytes = sample.totalBytes * static_cast<std::uint64_t>(percent) / PERCENT_MAX;
    // Returning here leaves the rate and the time left unset, and also keeps an elapsed time of 0
    // out of the division below.
    if (sample.elapsedMs < MIN_RATE_MS) {
        return figures;
    }
    // The pace is what has gone on the line: bytes that need not travel one by one take no
    // time, so they neither speed the rate up nor count as still to send.
    const bool lineTold = sample.lineTotalBytes > 0;
    // Held to the total, so that the unsigned subtraction for the time left can't wrap.
    const std::uint64_t done =
        lineTold ? std::min(sample.lineDoneBytes, sample.lineTotalBytes) : figures.doneBytes;
    if (done > 0) {
        figures.bytesPerSecond = done * MS_PER_SECOND / sample.elapsedMs;
    }
    // At the pace so far: the time taken, scaled by what is left against what is done.
    std::uint64_t leftMs = 0;
    // A line total with nothing sent yet gives no estimate; it doesn't fall back on the percent.
    if (lineTold && done > 0) {
        // 30000 of 120000 bytes after 10000 ms leave 10000 * 90000 / 30000 = 30000 ms.
        leftMs = sample.elapsedMs * (sample.lineTotalBytes - done) / done;
    } else if (!lineTold && percent > 0) {
        leftMs = sample.elapsedMs * static_cast<std::uint64_t>(PERCENT_MAX - percent) /
                 static_cast<std::uint64_t>(percent);
    } else {
        return figures;
    }
    // Rounded up to whole seconds: 2001 ms gives 3, and 0 stays 0.
    figures.secondsLeft = (leftMs + MS_PER_SECOND - 1) / MS_PER_SECOND;
    return figures;
}

std::string ByteSizeText(std::uint64_t bytes) {
    char text[32];
    if (bytes < BYTES_PER_KIB) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    } else if (bytes < BYTES_PER_KIB * BYTES_PER_KIB) {
        // One decimal, so 1536 bytes read "1.5 KiB".
        std::snprintf(text, sizeof text, "%.1f KiB",
                      static_cast<double>(bytes) / static_cast<double>(BYTES_PER_KIB));
    } else {
        std::snprintf(
            text, sizeof text, "%.1f MiB",
            static_cast<double>(bytes) / static_cast<double>(BYTES_PER_KIB * BYTES_PER_KIB));
    }
    return text;
}

std::string DurationText(std::uint64_t seconds) {
    char text[32];
    const auto hours = static_cast<unsigned long long>(seconds / SECONDS_PER_HOUR);
    // 3725 s split into 1 h, 2 min and 5 s, shown as "1:02:05"; without hours the minutes lead
    // unpadded, as "1:05" for 65 s.
    const auto minutes =
        static_cast<unsigned long long>(seconds % SECONDS_PER_HOUR / SECONDS_PER_MINUTE);
    const auto rest = static_cast<unsigned long long>(seconds % SECONDS_PER_MINUTE);
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", hours, minutes, rest);
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", minutes, rest);
    }
    return text;
}

std::vector<ProgressFigure> ProgressFigureList(const ProgressSample& sample) {
    const ProgressFigures figures = FiguresOf(sample);
    std::vector<ProgressFigure> shown;
    if (sample.totalBytes > 0) {
        shown.push_back({RANK_BYTES, ByteSizeText(figures.doneBytes) + " of " +
                                         ByteSizeText(sample.totalBytes)});
    }
    if (figures.bytesPerSecond > 0) {
        shown.push_back({RANK_RATE, ByteSizeText(figures.bytesPerSecond) + "/s"});
    }
    // At 100 percent the time left is dropped, even if the line counts still leave some.
    if (figures.secondsLeft && sample.percent < PERCENT_MAX) {
        shown.push_back({RANK_LEFT, DurationText(*figures.secondsLeft) + " left"});
    }
    // Retries are shown last although the time left outranks them: the order of this list is the
    // order of display, and rank doesn't sort it.
    if (sample.retries > 0) {
        shown.push_back({RANK_RETRIES, std::to_string(sample.retries) +
                                           (sample.retries == 1 ? " retry" : " retries")});
    }
    return shown;
}

std::string JoinedFigures(const std::vector<ProgressFigure>& figures) {
    std::string text;
    for (const ProgressFigure& figure : figures) {
        text += text.empty() ? figure.text : FIELD_SEPARATOR + figure.text;
    }
    return text;
}

std::string StoppedFiguresText(const ProgressSample& sample) {
    std::vector<ProgressFigure> figures = ProgressFigureList(sample);
    // Keeps just the amount done, so the text is empty when the stage has no byte total.
    figures.erase(std::remove_if(figures.begin(), figures.end(),
                                 [](const ProgressFigure& f) { return f.rank != RANK_BYTES; }),
                  figures.end());
    return JoinedFigures(figures);
}

std::string ProgressFiguresText(const ProgressSample& sample) {
    return JoinedFigures(ProgressFigureList(sample));
}

// A steady clock never steps back when the system time is set; its value has meaning only as a
// difference from another reading.
std::uint64_t SteadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

void ProgressTracker::StageStarted(std::uint64_t totalBytes, std::uint64_t nowMs) {
    totalBytes_ = totalBytes;
    startMs_ = nowMs;
    lineDoneBytes_ = 0;
    lineTotalBytes_ = 0;
}

// Both values replace the earlier ones, so the caller passes running totals, not increments; a
// total of 0 sets the pace by percent again.
void ProgressTracker::LineBytes(std::uint64_t doneBytes, std::uint64_t totalBytes) {
    lineDoneBytes_ = doneBytes;
    lineTotalBytes_ = totalBytes;
}

ProgressSample ProgressTracker::At(int percent, std::uint64_t nowMs) const {
    // A reading from before the start counts as 0 ms instead of wrapping to a huge time. The
    // values are matched to ProgressSample's fields by position.
    return {percent,  totalBytes_,    nowMs >= startMs_ ? nowMs - startMs_ : 0,
            retries_, lineDoneBytes_, lineTotalBytes_};
}

}  // namespace stb
