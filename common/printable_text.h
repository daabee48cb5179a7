// Texts that come from image files and receivers (chunk names, versions, the SN text) are shown
// through these on terminals, in JSON and in the wizard, so that bytes in them cannot act as
// terminal controls (a window title, a cleared screen) or pass for other characters.
#pragma once

#include <string>
#include <string_view>

namespace stb {

// text with every byte outside printable ASCII (0x20 to 0x7E) written as \xNN: for terminals
// and JSON, where other bytes could pass for other characters.
std::string PrintableText(std::string_view text);

// text with only its control bytes (below 0x20, and 0x7F) written as \xNN; bytes of 0x80 and
// above stay, for a window that shows them as characters of its 8-bit code page.
std::string WithoutControlBytes(std::string_view text);

}  // namespace stb
