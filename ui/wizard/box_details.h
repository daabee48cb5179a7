// A box's details as a box of the system's shows them: a quoted text (a path, a port, a
// receiver's name) is never broken across lines.
#pragma once

#include <string>

namespace stb {

// details with each space between a pair of double quotes (" " or “ ”) made a no-break space
// (U+00A0); a quote without its partner changes nothing after it.
std::string KeepQuotesWhole(const std::string& details);

}  // namespace stb
