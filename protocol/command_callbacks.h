// How the command sets call the caller's callbacks: an empty progress is not called, and an
// empty cancel never cancels.
#pragma once

#include "common/callbacks.h"

namespace stb {

inline constexpr int CANCEL_REQUESTED = 1;

inline void ReportProgress(const ProgressCallback& progress, int percent) {
    if (progress) {
        progress(percent);
    }
}

inline bool CancelRequested(const CancelCheck& cancel) {
    return cancel && cancel() == CANCEL_REQUESTED;
}

}  // namespace stb
