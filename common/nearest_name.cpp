// Slips counted as the restricted edit distance (optimal string alignment), letters compared
// without regard to case.
#include "common/nearest_name.h"

#include <algorithm>
#include <cctype>

namespace stb {
namespace {

constexpr std::size_t MAX_SLIPS = 2;
// A slip changes at most one letter in three; more, and the word was another one.
constexpr std::size_t LETTERS_PER_SLIP = 3;
// Fewer letters than this start too many words to stand for one of them.
constexpr std::size_t LEAST_START = 2;

std::string Lowercase(std::string word) {
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word;
}

// The letters missed, added or changed, and the neighbours swapped, that make a into b.
std::size_t Slips(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string NearestName(const std::string& word, const std::vector<std::string>& names) {
    const std::string typed = Lowercase(word);
    std::vector<std::string> starting;
    for (const std::string& name : names) {
        if (typed.size() >= LEAST_START && name.rfind(typed, 0) == 0) {
            starting.push_back(name);
        }
    }
    if (starting.size() == 1) {
        return starting.front();
    }
    const std::size_t allowed = std::min(MAX_SLIPS, typed.size() / LETTERS_PER_SLIP);
    std::string nearest;
    std::size_t fewest = allowed + 1;
    bool tied = false;
    for (const std::string& name : names) {
        const std::size_t slips = Slips(typed, name);
        if (slips < fewest) {
            fewest = slips;
            nearest = name;
            tied = false;
        } else if (slips == fewest) {
            tied = true;
        }
    }
    // Two names as near as each other: naming one would be a guess.
    return tied ? "" : nearest;
}

}  // namespace stb
