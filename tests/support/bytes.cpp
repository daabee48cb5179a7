// Bytes from text and as hex; no platform code, so the Windows tests share it.
#include "tests/support/bytes.h"

#include <cstdio>

namespace stb::test {

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string Hex(const Bytes& bytes) {
    std::string out;
    char buf[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

}  // namespace stb::test
