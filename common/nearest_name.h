// The name a person most likely meant by a word that is none of the names: a subcommand, an
// option, a setting.
#pragma once

#include <string>
#include <vector>

namespace stb {

// The name nearest to word when word is near enough to be a slip on the keyboard (a letter
// missed, added, changed, or two swapped, one or two of them) or the start of that name alone;
// empty when none is.
std::string NearestName(const std::string& word, const std::vector<std::string>& names);

}  // namespace stb
