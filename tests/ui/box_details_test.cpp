// A box's details keep each quoted text on one line, and nothing else changes.
#include "ui/wizard/box_details.h"

#include <gtest/gtest.h>

#include "tests/support/named_cases.h"

namespace stb::test {
namespace {

struct DetailsCase {
    const char* name;
    const char* details;
    const char* kept;
};

// The bytes C2 A0 are the no-break space in UTF-8. A literal is split after them where a hex digit
// follows, as in "a b", because a \x escape takes in every hex digit after it. Spaces outside a
// closed pair stay plain, as do those after a lone quote.
constexpr DetailsCase CASES[] = {
    {"NoQuotes", "COM3: line settings refused", "COM3: line settings refused"},
    {"QuotedPath", "cannot read \"C:\\My Images\\new one.abs\": no such file",
     "cannot read \"C:\\My\xC2\xA0Images\\new\xC2\xA0one.abs\": no such file"},
    {"TwoQuotedTexts", "\"a b\" and \"c d\"",
     "\"a\xC2\xA0"
     "b\" and \"c\xC2\xA0"
     "d\""},
    {"TypographicQuotes", "the receiver \xE2\x80\x9CHW B 2\xE2\x80\x9D answers",
     "the receiver \xE2\x80\x9CHW\xC2\xA0"
     "B\xC2\xA0"
     "2\xE2\x80\x9D answers"},
    {"LoneQuote", "a \"b c", "a \"b c"},
    {"EmptyQuotes", "\"\" x y", "\"\" x y"},
};

class BoxDetailsTest : public ::testing::TestWithParam<DetailsCase> {};

TEST_P(BoxDetailsTest, QuotedTextsKeepTheirSpacesUnbreakable) {
    EXPECT_EQ(KeepQuotesWhole(GetParam().details), GetParam().kept);
}

// GoogleTest needs each case name unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BoxDetailsTest, ::testing::ValuesIn(CASES), CaseName());

}  // namespace
}  // namespace stb::test
