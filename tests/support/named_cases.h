// Tables of named cases for parameterised tests. Each case carries its own name: the name names
// the test instance, and it stands for the case wherever GoogleTest prints it (failure messages
// and the list of tests ctest takes its names from) instead of a dump of the case's bytes.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace stb::test {

// A case of a table: a type with a name.
template <typename Case>
concept NamedCase = requires(const Case& c) {
    std::string_view(c.name);
};

// Names the instances of a table after their cases:
// INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::ValuesIn(CASES), test::CaseName());
struct CaseName {
    template <typename Case>
    requires NamedCase<Case> std::string operator()(
        const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

// Prints a case as its name. GoogleTest looks for PrintTo in the case's own namespace, so a file
// whose cases live in another one (an unnamed namespace, say) brings this one in there with
// `using test::PrintTo;`.
template <typename Case>
requires NamedCase<Case>
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

}  // namespace stb::test
