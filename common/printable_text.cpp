// The one replacement of control and non-ASCII bytes in foreign texts.
#include "common/printable_text.h"

namespace stb {
namespace {

constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char LAST_PRINTABLE = 0x7E;
constexpr const char* HEX_DIGITS = "0123456789ABCDEF";

}  // namespace

std::string PrintableText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= FIRST_PRINTABLE && byte <= LAST_PRINTABLE) {
            shown += c;
        } else {
            shown += "\\x";
            shown += HEX_DIGITS[byte >> 4];
            shown += HEX_DIGITS[byte & 0x0F];
        }
    }
    return shown;
}

}  // namespace stb
