// Checks after the burn that take long, against the simulated receiver of both generations: the
// read-back of every upgrade type, each reading back up to the whole 2 MiB flash, and a burn that
// reports its end early and then burns on, reporting, for longer than a minute.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/job/job_sim_fixture.h"

namespace stb::test {
namespace {

constexpr std::uint32_t LAST_CHUNK_SPAN = 0x80 + 0x800;  // header and data of "userdata"
constexpr std::uint32_t ALLCODE_END = SIM_USERDATA_AT + LAST_CHUNK_SPAN;

class ReadBackTest : public JobAgainstSim {};

// The damaged progress byte is the echo generation's.
class EarlyBurnEndTest : public JobAgainstSim {};

struct WrittenType {
    const char* type;
    std::uint32_t from;  // the flash the upgrade writes from the image
    std::uint32_t to;
};

TEST_P(ReadBackTest, ASoundReceiverPassesTheReportCheckAndTheReadBackOfEveryUpgradeType) {
    const WrittenType types[] = {{"allcode", SIM_SN_AT, ALLCODE_END},
                                 {"maincode", SIM_MAIN_AT, SIM_RESOURCE_AT},
                                 {"allcode + bootloader", 0, IMAGE_SIZE_2M}};
    for (const WrittenType& written : types) {
        SCOPED_TRACE(written.type);
        StartSim();
        ChooseUpgrade(NewerImageLayout(), written.type);
        state_.choices.readBack = true;
        view_.effects.clear();
        view_.messages.clear();
        ASSERT_TRUE(RunUpgrade());
        EXPECT_TRUE(view_.messages.empty()) << view_.messages.at(0).text;
        EXPECT_TRUE(Flash() == BeforeWithImage(written.from, written.to));
        EXPECT_EQ(std::count(view_.effects.begin(), view_.effects.end(), "finish read_back"), 1);
        EXPECT_EQ(view_.effects.back(), "end upgrade succeeded");
        TearDown();
    }
}

TEST_P(EarlyBurnEndTest, AnEarlyBurnEndWhoseBurnReportsOnForLongIsWaitedForToItsEnd) {
    sim::SimOptions options = FastOptions();
    options.falseBurnEnd = true;
    // The receiver's whole code area, about 1.6 MB, burns on for longer than a minute, the
    // time its report is asked for after a silence.
    options.burnRateKiBps = 16;
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "sn");
    ASSERT_TRUE(RunUpgrade());
    EXPECT_TRUE(view_.messages.empty()) << view_.messages.at(0).text;
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, SIM_MAIN_AT));
    EXPECT_EQ(std::count(view_.effects.begin(), view_.effects.end(), "burn done"), 1);
    EXPECT_EQ(view_.burnPositions.back(), 100);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, ReadBackTest, ::testing::ValuesIn(BOTH_GENERATIONS),
                         GenerationName);

INSTANTIATE_TEST_SUITE_P(EchoGeneration, EarlyBurnEndTest, ::testing::Values(sim::Generation::Echo),
                         GenerationName);

}  // namespace
}  // namespace stb::test
