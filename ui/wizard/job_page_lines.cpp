// The job pages' own lines.
#include "ui/wizard/job_page_lines.h"

#include <filesystem>

#include "job/progress_figures.h"
#include "protocol/handshake.h"

namespace stb {
namespace {

// A handshake without an answer spends its pause and the wait for the first echoed character
// on every try.
constexpr std::uint32_t UNANSWERED_TRY_MS = HANDSHAKE_PAUSE_MS + HANDSHAKE_ECHO_MS;
constexpr std::uint32_t MS_PER_SECOND = 1000;
constexpr int TRIES_BEFORE_TELLING = 5;
constexpr const char* ELLIPSIS = "\xE2\x80\xA6";

bool ContinuesCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// How many characters (not bytes) of UTF-8 text there are.
std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (const char byte : text) {
        count += ContinuesCharacter(byte) ? 0 : 1;
    }
    return count;
}

// The byte offset where character number `characters` begins.
std::size_t OffsetOfCharacter(const std::string& text, std::size_t characters) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at) {
        if (!ContinuesCharacter(text[at]) && seen++ == characters) {
            break;
        }
    }
    return at;
}

// The name whole when it is short enough, else its start, an ellipsis and its end (where the
// extension is), DUMP_NAME_MAX_CHARS characters in all.
std::string ShortenedName(const std::string& name) {
    const std::size_t count = CharacterCount(name);
    if (count <= DUMP_NAME_MAX_CHARS) {
        return name;
    }
    const std::size_t kept = DUMP_NAME_MAX_CHARS - 1;
    const std::size_t head = kept / 2;
    const std::size_t tail = kept - head;
    return name.substr(0, OffsetOfCharacter(name, head)) + ELLIPSIS +
           name.substr(OffsetOfCharacter(name, count - tail));
}

std::string FileNameOf(const std::string& path) {
    // As UTF-8 on every platform: the narrow path of Windows would be its code page.
    const std::u8string name =
        std::filesystem::path(std::u8string(path.begin(), path.end())).filename().u8string();
    return {name.begin(), name.end()};
}

}  // namespace

bool WaitWorthTelling(int triesLeft) {
    return HANDSHAKE_TRIES - triesLeft >= TRIES_BEFORE_TELLING;
}

std::string WaitingForReceiverText(int triesLeft) {
    const std::uint32_t ms =
        static_cast<std::uint32_t>(triesLeft > 0 ? triesLeft : 0) * UNANSWERED_TRY_MS;
    // Rounded up: the line never reads 0 s while tries remain.
    const std::uint32_t seconds = (ms + MS_PER_SECOND - 1) / MS_PER_SECOND;
    return "Waiting for the receiver \xE2\x80\x94 switch it on now (" + std::to_string(seconds) +
           " s)";
}

std::string DumpSavedText(const std::string& path, std::uint64_t bytes) {
    return "Saved as " + ShortenedName(FileNameOf(path)) + ", " + ByteSizeText(bytes);
}

std::string SuccessBasisText(const SuccessBasis& basis) {
    const std::string words = basis.Words();
    return words.empty() ? std::string{} : "Success rests on: " + words;
}

}  // namespace stb
