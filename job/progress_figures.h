// What a long stage's progress says beside its percent: the bytes done of the whole, the rate
// so far and the time left at that rate, and the retries and misses the line has cost. Pure
// arithmetic and formatting; the command line (console and --json) and the wizard take their
// figures from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stb {

// One moment of a stage.
struct ProgressSample {
    int percent = 0;               // of the stage, 0..100
    std::uint64_t totalBytes = 0;  // of the stage; 0 when not known
    std::uint64_t elapsedMs = 0;   // since the stage began
    unsigned retries = 0;          // retried blocks and missed replies so far in the job
    // Where not every byte of the stage travels on the line: those that do, gone and in all
    // (lineTotalBytes 0: every byte does). The rate and the time left are reckoned on these.
    std::uint64_t lineDoneBytes = 0;
    std::uint64_t lineTotalBytes = 0;
};

struct ProgressFigures {
    std::uint64_t doneBytes = 0;
    std::uint64_t bytesPerSecond = 0;          // 0 until a rate can be told
    std::optional<std::uint64_t> secondsLeft;  // none until a pace can be told
};

ProgressFigures FiguresOf(const ProgressSample& sample);

// "512.0 KiB", "2.0 MiB", "900 B".
std::string ByteSizeText(std::uint64_t bytes);
// "0:07", "2:30", "1:02:03".
std::string DurationText(std::uint64_t seconds);

// One figure of the text; the lower its rank, the less it says beside the percent.
struct ProgressFigure {
    int rank;
    std::string text;
};

// The figures that can be told, in the order they are written: bytes, rate, time left,
// retries.
std::vector<ProgressFigure> ProgressFigureList(const ProgressSample& sample);

// The figures after the percent: "512.0 KiB of 2.0 MiB, 11.2 KiB/s, 2:30 left, 3 retries"; parts
// that cannot be told yet are left out.
std::string ProgressFiguresText(const ProgressSample& sample);
std::string JoinedFigures(const std::vector<ProgressFigure>& figures);
// What still holds of the figures once the stage has stopped short: the bytes done of the
// whole ("512.0 KiB of 2.0 MiB"); empty when the whole is not known.
std::string StoppedFiguresText(const ProgressSample& sample);

// Milliseconds of a steady clock, for the tracker's times.
std::uint64_t SteadyMs();

// Follows one job's long stages on the clock: when each began, how large it is, and how many
// retries the job has cost so far. Times are the caller's milliseconds.
class ProgressTracker {
  public:
    void JobStarted() { retries_ = 0; }
    void StageStarted(std::uint64_t totalBytes, std::uint64_t nowMs);
    // The stage's bytes that travel on the line, as StageLineBytes tells them.
    void LineBytes(std::uint64_t doneBytes, std::uint64_t totalBytes);
    void Retried() { ++retries_; }
    ProgressSample At(int percent, std::uint64_t nowMs) const;
    unsigned retries() const { return retries_; }

  private:
    std::uint64_t totalBytes_ = 0;
    std::uint64_t startMs_ = 0;
    std::uint64_t lineDoneBytes_ = 0;
    std::uint64_t lineTotalBytes_ = 0;
    unsigned retries_ = 0;
};

}  // namespace stb
