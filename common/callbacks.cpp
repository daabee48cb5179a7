/*
 * Holds the process-wide log callback, atomic and null at start.
 */
#include "common/callbacks.h"

namespace stb {

std::atomic<LogCallback> g_logCallback{nullptr};

}  // namespace stb
