// The one replacement of control and non-ASCII bytes in foreign texts.
#include "common/printable_text.h"

namespace stb {
namespace {

constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE = 0x7F;
constexpr const char* HEX_DIGITS = "0123456789ABCDEF";

// The predicate kept decides byte by byte what stays; the rest becomes four characters, so 0x1B
// gives \x1B.
template <typename Kept>
std::string Escaped(std::string_view text, Kept kept) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative, failing the range tests and
        // indexing before HEX_DIGITS.
        const auto byte = static_cast<unsigned char>(c);
        if (kept(byte)) {
            shown += c;
        } else {
            shown += "\\x";
            shown += HEX_DIGITS[byte >> 4];
            shown += HEX_DIGITS[byte & 0x0F];
        }
    }
    return shown;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    return Escaped(text,
                   [](unsigned char byte) { return byte >= FIRST_PRINTABLE && byte < DELETE; });
}

std::string WithoutControlBytes(std::string_view text) {
    // No upper limit here: 0xE9 stays as it is, while PrintableText turns it into \xE9.
    return Escaped(text,
                   [](unsigned char byte) { return byte >= FIRST_PRINTABLE && byte != DELETE; });
}

}  // namespace stb
