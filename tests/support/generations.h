// The generation as the parameter of a test that runs once for each: the instances are named
// after it, and GoogleTest prints it by its name rather than as the bytes of an enum.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

#include "common/protocol_generation.h"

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

}  // namespace test
}  // namespace stb
