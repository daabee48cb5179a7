// Lines cut to a terminal's width, for views that redraw lines in place: a line that wraps takes
// two rows, and moving the cursor back by one row a line would then land in the wrong place.
#pragma once

#include <cstddef>
#include <string>

namespace stb::cli {

// The line cut to fit in columns - 1 characters (a line as wide as the terminal wraps on some);
// a UTF-8 character is never cut in two. 0 columns (width unknown): the line as it is.
std::string FitToWidth(const std::string& line, std::size_t columns);

}  // namespace stb::cli
