// Texts that come from image files and receivers (chunk names, versions, the SN text) are shown
// through this on terminals, in JSON and in the wizard, so that bytes in them cannot act as
// terminal controls (a window title, a cleared screen) or pass for other characters.
#pragma once

#include <string>
#include <string_view>

namespace stb {

// text with every byte outside printable ASCII (0x20 to 0x7E) written as \xNN.
std::string PrintableText(std::string_view text);

}  // namespace stb
