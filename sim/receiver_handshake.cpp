// Echoed command lines and the "comtest" answer.
#include "sim/receiver_handshake.h"

#include <cctype>
#include <cstring>

namespace stb::sim {
namespace {

constexpr char BANNER[] = "@ORB PROTOCOL 3.0+";
constexpr char COMTEST_WORD[] = "comtest ";
constexpr std::size_t LINE_MAX_CHARS = 256;  // longer lines are echoed but not kept
constexpr std::uint32_t LINE_IDLE_SLICE_MS = 50;
constexpr std::uint32_t LINE_GAP_MS = 2000;  // a half line older than this is forgotten
// The host sends the banner once it has the line's last echo, which a loaded host may take long
// to see: its first byte is waited for as long as a line's next character. Its bytes come
// together, so a gap between them means the host gave that try up and starts another after its
// pause; that gap is kept below the pause.
constexpr std::uint32_t BANNER_FIRST_BYTE_MS = LINE_GAP_MS;
constexpr std::uint32_t BANNER_GAP_MS = 80;
// The next "comtest" character in the frame hunt: the host sends it once it has the echo of the
// one before, as late as in a line.
constexpr std::uint32_t HUNT_CHAR_MS = LINE_GAP_MS;
constexpr unsigned MAX_BANNER_BYTES = 255;

void Echo(SimLine& line, std::uint8_t byte) {
    line.Send({byte}, false);
}

}  // namespace

bool ReadEchoedLine(SimLine& line, std::string& text) {
    text.clear();
    while (!line.stopped()) {
        std::uint8_t byte = 0;
        if (!line.Read(byte, text.empty() ? LINE_IDLE_SLICE_MS : LINE_GAP_MS)) {
            text.clear();
            continue;
        }
        Echo(line, byte);
        if (byte == '\r') {
            return true;
        }
        if (text.size() == LINE_MAX_CHARS) {
            text.erase(text.begin());  // an overlong line keeps its last characters
        }
        text.push_back(static_cast<char>(byte));
    }
    return false;
}

bool AnswerComtest(SimLine& line, const std::string& received, Generation generation,
                   bool& started) {
    started = false;
    // Bytes left over from an earlier exchange may precede the word on the same line.
    const std::size_t at = received.rfind(COMTEST_WORD);
    if (at == std::string::npos) {
        return false;
    }
    const std::string text = received.substr(at);
    const std::size_t wordLength = std::strlen(COMTEST_WORD);
    if (text.compare(0, wordLength, COMTEST_WORD) != 0 || text.size() == wordLength ||
        text.size() > wordLength + 3) {
        return false;
    }
    unsigned count = 0;
    for (std::size_t i = wordLength; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        count = count * 10 + static_cast<unsigned>(text[i] - '0');
    }
    if (count == 0 || count > MAX_BANNER_BYTES) {
        return false;
    }
    line.trace().Line("CMD", text);
    std::vector<std::uint8_t> banner(count);
    if (!line.ReadBlock(banner.data(), count, BANNER_FIRST_BYTE_MS, BANNER_GAP_MS)) {
        line.trace().Line("NOTE", "banner incomplete");
        return true;
    }
    // A loader answers whatever it received, so a damaged banner comes back damaged.
    std::vector<std::uint8_t> answer = banner;
    if (generation == Generation::Packet) {
        for (auto& b : answer) {
            b = static_cast<std::uint8_t>(~b);
        }
    }
    line.Send(answer);
    started = count == std::strlen(BANNER) && std::memcmp(banner.data(), BANNER, count) == 0;
    line.trace().Line("NOTE", started ? "handshake done" : "banner not recognised");
    return true;
}

bool TryComtestInFrameHunt(SimLine& line, std::uint8_t first, bool& started) {
    started = false;
    if (first != COMTEST_WORD[0]) {
        return false;
    }
    std::string text(1, static_cast<char>(first));
    Echo(line, first);
    const std::size_t wordLength = std::strlen(COMTEST_WORD);
    for (;;) {
        std::uint8_t byte = 0;
        if (!line.Read(byte, HUNT_CHAR_MS)) {
            return false;
        }
        const bool inWord = text.size() < wordLength;
        const bool fits =
            inWord ? byte == static_cast<std::uint8_t>(COMTEST_WORD[text.size()])
                   : (std::isdigit(byte) != 0 || (byte == '\r' && text.size() > wordLength));
        if (!fits || text.size() > wordLength + 3) {
            line.Unread(byte);
            return false;
        }
        Echo(line, byte);
        if (byte == '\r') {
            return AnswerComtest(line, text, Generation::Packet, started);
        }
        text.push_back(static_cast<char>(byte));
    }
}

}  // namespace stb::sim
