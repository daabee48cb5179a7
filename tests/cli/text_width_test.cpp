// A redrawn line must never wrap, and must never end in half a character.
#include "cli/text_width.h"

#include <gtest/gtest.h>

namespace stb::cli {
namespace {

struct WidthCase {
    const char* line;
    std::size_t columns;
    const char* fitted;
};

TEST(FitToWidthTest, CutsToOneLessThanTheColumnsAtACharactersStart) {
    const WidthCase cases[] = {
        {"bay1  /dev/ttyUSB0  done", 0, "bay1  /dev/ttyUSB0  done"},  // width unknown
        {"bay1  /dev/ttyUSB0  done", 80, "bay1  /dev/ttyUSB0  done"},
        {"abcdef", 7, "abcdef"},  // one column to spare: kept
        {"abcdef", 6, "abcde"},   // as wide as the terminal: would wrap
        {"abcdef", 1, ""},
        {"b\xc3\xa4y  done", 4, "b\xc3\xa4y"},  // a two-byte character counts once
        {"\xc3\xa4\xc3\xa4\xc3\xa4", 3, "\xc3\xa4\xc3\xa4"},
        {"x\xe2\x82\xac\xe2\x82\xacz", 3, "x\xe2\x82\xac"},  // never cut inside a character
    };
    for (const WidthCase& c : cases) {
        EXPECT_EQ(FitToWidth(c.line, c.columns), c.fitted) << c.line << " in " << c.columns;
    }
}

}  // namespace
}  // namespace stb::cli
