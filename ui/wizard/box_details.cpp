// Quoted texts kept on one line.
#include "ui/wizard/box_details.h"

#include <string_view>

namespace stb {
namespace {

constexpr std::string_view NO_BREAK_SPACE = "\xC2\xA0";

struct QuotePair {
    std::string_view open;
    std::string_view close;
};

constexpr QuotePair QUOTE_PAIRS[] = {{"\"", "\""}, {"\xE2\x80\x9C", "\xE2\x80\x9D"}};

}  // namespace

std::string KeepQuotesWhole(const std::string& details) {
    std::string kept;
    std::size_t at = 0;
    while (at < details.size()) {
        bool quoted = false;
        for (const QuotePair& pair : QUOTE_PAIRS) {
            if (details.compare(at, pair.open.size(), pair.open) != 0) {
                continue;
            }
            const std::size_t inner = at + pair.open.size();
            const std::size_t close = details.find(pair.close, inner);
            if (close == std::string::npos) {
                continue;
            }
            kept += pair.open;
            for (std::size_t k = inner; k < close; ++k) {
                if (details[k] == ' ') {
                    kept += NO_BREAK_SPACE;
                } else {
                    kept += details[k];
                }
            }
            kept += pair.close;
            at = close + pair.close.size();
            quoted = true;
            break;
        }
        if (!quoted) {
            kept += details[at++];
        }
    }
    return kept;
}

}  // namespace stb
