// Callback types that long operations take. Progress and cancel carry their own context
// (std::function) so that no caller needs a global to reach its view.
#pragma once

#include <cstdint>
#include <functional>

namespace stb {

// Called with a percentage from 0 to 100.
using ProgressCallback = std::function<void(int percent)>;

// A long operation stops with RC_USER_CANCELED when this returns exactly 1.
using CancelCheck = std::function<int()>;

// Whether a dump takes the length its receiver announced, asked before any block is read; an
// empty check takes every length that fits the destination.
using DumpLengthCheck = std::function<bool(std::uint32_t length)>;

}  // namespace stb
