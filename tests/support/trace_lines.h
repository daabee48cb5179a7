// A line trace (link/line_trace.h) as a test reads it: its lines, the bytes it says went one way
// on one port, and where a line stands.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace stb::test {

std::vector<std::string> ReadLines(const std::string& path);

// The bytes the trace says went in direction ("in " or "out") on port, in order, from its byte
// lines and their continuations; a continuation that does not start at the count of the bytes
// before it fails the test.
Bytes TracedBytes(const std::vector<std::string>& lines, const std::string& port,
                  const std::string& direction);

// The index of the first line holding part; lines.size() when none does.
std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& part);

}  // namespace stb::test
