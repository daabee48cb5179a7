// The generation as the parameter of a test that runs once for each: the instances are named
// after it, and GoogleTest prints it by its name rather than as the bytes of an enum.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <tuple>

#include "common/protocol_generation.h"
#include "tests/support/named_cases.h"

namespace stb {

// Found by GoogleTest in the generation's own namespace.
inline void PrintTo(ProtocolGeneration generation, std::ostream* out) {
    switch (generation) {
        case ProtocolGeneration::None:
            *out << "NoHandshakeYet";
            return;
        case ProtocolGeneration::Echo:
            *out << "Echo";
            return;
        case ProtocolGeneration::Packet:
            *out << "Packet";
            return;
    }
    *out << "ProtocolGeneration(" << static_cast<int>(generation) << ")";
}

namespace test {

// The two generations a receiver speaks.
inline constexpr std::array<ProtocolGeneration, 2> BOTH_GENERATIONS = {ProtocolGeneration::Packet,
                                                                       ProtocolGeneration::Echo};

// Names the instances of a test over the generation:
// INSTANTIATE_TEST_SUITE_P(BothGenerations, Suite, ::testing::ValuesIn(BOTH_GENERATIONS),
//                          GenerationName);
inline std::string GenerationName(const ::testing::TestParamInfo<ProtocolGeneration>& info) {
    return ::testing::PrintToString(info.param);
}

// Names the instances of a table run once for each generation, as the generation and the case:
// ::testing::Combine(::testing::ValuesIn(BOTH_GENERATIONS), ::testing::ValuesIn(CASES)).
struct GenerationAndCaseName {
    template <typename Case>
    requires NamedCase<Case> std::string operator()(
        const ::testing::TestParamInfo<std::tuple<ProtocolGeneration, Case>>& info) const {
        return ::testing::PrintToString(std::get<0>(info.param)) + "_" +
               std::string(std::get<1>(info.param).name);
    }
};

}  // namespace test
}  // namespace stb
