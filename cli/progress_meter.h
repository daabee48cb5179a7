// What the command line says about a long stage while it runs: the progress bar with its
// percent and figures (job/progress_figures.h), fitted to the terminal's width.
#pragma once

#include <cstddef>
#include <string>

#include "job/progress_figures.h"

namespace stb::cli {

// The bar with the percent and the figures, for a line redrawn in place on a terminal of columns
// (0: width unknown, the whole line). A line that wraps can no longer be redrawn in place, so it
// is made to fit: the bar narrows first, then the figures that say least go, each whole (the
// bytes done, the rate, the retries, the time left), and only a terminal too narrow for the
// percent has the line cut.
std::string ProgressBarLine(const ProgressSample& sample, std::size_t columns);

// Whether a diagnostic line of the command layer tells of a block or command sent again.
bool IsRetryLine(const std::string& text);

}  // namespace stb::cli
