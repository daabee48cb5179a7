// The progress line of the console.
#include "cli/progress_meter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cli/text_width.h"

namespace stb::cli {
namespace {

// Builds the progress line by trial: figures are dropped one at a time until the frame, the least
// bar and the figures left fit the room. The final cut matters only when even the bare percent is
// too wide.
constexpr int PERCENT_MAX = 100;
constexpr std::size_t FULL_BAR_WIDTH = 30;
constexpr std::size_t LEAST_BAR_WIDTH = 10;  // narrower, a figure goes before the bar does
constexpr const char* FIGURES_SEPARATOR = "  ";

std::string BarWithPercent(int percent, std::size_t width) {
    // Rounds down, so a 30-wide bar at 99 percent shows 29 marks and is full only at 100.
    const std::size_t filled = static_cast<std::size_t>(percent) * width / PERCENT_MAX;
    std::string line = "  [";
    line.append(filled, '#');
    line.append(width - filled, '.');
    char tail[8];
    std::snprintf(tail, sizeof tail, "] %3d%%", percent);
    return line + tail;
}

}  // namespace

std::string ProgressBarLine(const ProgressSample& sample, std::size_t columns) {
    const int percent = std::clamp(sample.percent, 0, PERCENT_MAX);
    std::vector<ProgressFigure> figures = ProgressFigureList(sample);
    // Nine characters at every percent, since %3d pads the number.
    const std::size_t frame = BarWithPercent(percent, 0).size();
    // A line as wide as the terminal wraps on some, as FitToWidth says.
    const std::size_t room = columns == 0 ? SIZE_MAX : columns - 1;
    for (;;) {
        const std::string tail = figures.empty() ? "" : FIGURES_SEPARATOR + JoinedFigures(figures);
        const std::size_t used = frame + tail.size();
        if (figures.empty() || used + LEAST_BAR_WIDTH <= room) {
            // The test keeps the unsigned room - used from wrapping. With a 20-character tail, 40
            // columns give the bar 39 - 29 = 10.
            const std::size_t width = used >= room ? 0 : std::min(FULL_BAR_WIDTH, room - used);
            return FitToWidth(BarWithPercent(percent, width) + tail, columns);
        }
        // The lowest rank goes first; at 39 columns that same tail would need 39 of 38.
        figures.erase(std::min_element(
            figures.begin(), figures.end(),
            [](const ProgressFigure& a, const ProgressFigure& b) { return a.rank < b.rank; }));
    }
}

bool IsRetryLine(const std::string& text) {
    return text.find("Retry.") != std::string::npos;
}

}  // namespace stb::cli
