// Reading a line trace back.
#include "tests/support/trace_lines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace stb::test {

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

Bytes TracedBytes(const std::vector<std::string>& lines, const std::string& port,
                  const std::string& direction) {
    // The direction is three characters wide, so "in " carries its padding space into the
    // comparison below. A line such as "1.000250 COM3 out 2: 41 0d" matches; its count is not
    // compared with the bytes.
    static const std::regex first(R"(^ *\d+\.\d{6} (\S+) (in |out) (\d+):((?: [0-9a-f]{2})+)$)");
    static const std::regex more(R"(^ +\+(\d+):((?: [0-9a-f]{2})+)$)");
    Bytes bytes;
    bool inBlock = false;
    std::size_t blockStart = 0;
    for (const std::string& line : lines) {
        std::smatch match;
        std::string hex;
        if (std::regex_match(line, match, first)) {
            // A first line for another port or direction clears inBlock, so its continuations are
            // skipped too.
            inBlock = match[1] == port && match[2] == direction;
            blockStart = bytes.size();
            hex = match[4];
        } else if (std::regex_match(line, match, more)) {
            // The offset counts from this block's start, not from all bytes collected: after a
            // first line of 16 bytes, "+16" must follow. A mismatch is recorded and reading goes
            // on.
            EXPECT_TRUE(!inBlock || std::stoul(match[1]) == bytes.size() - blockStart) << line;
            hex = match[2];
        } else {
            inBlock = false;
        }
        // Each byte takes three characters, a space first: " 41 0d" has its digits at 1 and 4.
        for (std::size_t at = 1; inBlock && at + 1 < hex.size(); at += 3) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
        }
    }
    return bytes;
}

std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& part) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].find(part) != std::string::npos) {
            return k;
        }
    }
    return lines.size();
}

}  // namespace stb::test
