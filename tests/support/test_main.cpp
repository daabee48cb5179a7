// The entry of the test programs: every case runs with a simulator registry of its own.
#include <gtest/gtest.h>

#include "tests/support/private_registry.h"

int main(int argc, char** argv) {
    const stb::test::PrivateRuntimeFolder runtime;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
