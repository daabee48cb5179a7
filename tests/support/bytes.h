// Bytes as the tests write and show them: from text, and as hex for failure messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stb::test {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& text);
std::string Hex(const Bytes& bytes);

}  // namespace stb::test
