// Whole upgrades against the simulated receiver of both generations: what ends up in its flash,
// what the pages show in order, the receiver's refusals and the image checks' refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "job/job_messages.h"
#include "job/job_runner.h"
#include "link/serial_port.h"
#include "tests/job/job_sim_fixture.h"

namespace stb::test {
namespace {

constexpr std::uint32_t LAST_CHUNK_SPAN = 0x80 + 0x800;  // header and data of "userdata"
constexpr std::uint32_t ALLCODE_END = SIM_USERDATA_AT + LAST_CHUNK_SPAN;

const std::vector<std::string> SUCCESSFUL_UPGRADE = {
    "show 2/1006",
    "show 2/1007",
    "show 2/1008",
    "show 2/1009",
    "text 2/1010 Start downloading",
    "show 2/1010",
    "show 2/1012",
    "show 2/1013",
    "range 2/1012 0..100",
    "show 2/1011",
    "show 2/1016",
    "enable Next",
    "post download done",
    "show 3/1018",
    "show 3/1019",
    "range 3/1018 0..100",
    "show 3/1020",
    "enable Next",
    "enable Finish",
    "post burn done",
};

const std::vector<std::string> FAILURE_PATH = {
    "show 2/1026", "enable Back", "disable Next", "disable Finish", "enable Cancel",
};

// The milestones of a job that ended in the failure path right after these.
std::vector<std::string> FailedAfter(std::vector<std::string> before) {
    before.insert(before.end(), FAILURE_PATH.begin(), FAILURE_PATH.end());
    return before;
}

const std::vector<std::string> UP_TO_COLLECT = {"show 2/1006", "show 2/1007", "show 2/1008"};

bool NeverFallsBack(const std::vector<int>& positions) {
    return std::is_sorted(positions.begin(), positions.end());
}

class UpgradeJobTest : public JobAgainstSim {};

TEST_P(UpgradeJobTest, AllcodeWritesEveryChunkBehindTheBootLoader) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "allcode");
    ASSERT_EQ(RunUpgrade(), 1);
    EXPECT_EQ(view_.Milestones(), SUCCESSFUL_UPGRADE);
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, ALLCODE_END));
    EXPECT_EQ(Burns(), 1);
    EXPECT_EQ(view_.transferPositions.back(), 100);
    EXPECT_TRUE(NeverFallsBack(view_.transferPositions));
    // The receiver's last report before the end names everything it burned; scaled against a
    // total that counted transferred chunks twice it would read about 50.
    const std::vector<int>& burn = view_.burnPositions;
    ASSERT_GE(burn.size(), 3u);
    EXPECT_GE(burn[burn.size() - 2], 99);
    EXPECT_EQ(burn.back(), 100);
    EXPECT_TRUE(NeverFallsBack(burn));
    EXPECT_TRUE(state_.plan.steps.empty()) << "the plan is released after the burn";
    EXPECT_EQ(state_.transferStarted.load(), 1);
}

TEST_P(UpgradeJobTest, OneChunkKeepsTheReceiversOtherChunksAndTheBarReachesTheEnd) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "maincode");
    ASSERT_EQ(RunUpgrade(), 1);
    EXPECT_EQ(view_.Milestones(), SUCCESSFUL_UPGRADE);
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_MAIN_AT, SIM_RESOURCE_AT));
    // The plan moves three chunks besides the transfer; their shares count once moved.
    EXPECT_EQ(view_.transferPositions.back(), 100);
    EXPECT_TRUE(NeverFallsBack(view_.transferPositions));
}

TEST_P(UpgradeJobTest, AllcodeAndBootloaderWritesTheWholeFileFromAddressZero) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "allcode + bootloader");
    ASSERT_EQ(RunUpgrade(), 1);
    EXPECT_EQ(view_.Milestones(), SUCCESSFUL_UPGRADE);
    EXPECT_TRUE(Flash() == image_.bytes);
    EXPECT_EQ(state_.transferStarted.load(), 0) << "the whole-image path sets no chunk flag";
    EXPECT_EQ(view_.transferPositions.back(), 100);
}

TEST_P(UpgradeJobTest, NoPortEndsWithTheOpenFailureAndTheFailurePath) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "allcode");
    state_.page1.portDevice.clear();
    state_.page1.portIndex = -1;
    ASSERT_EQ(RunUpgrade(), 0);
    EXPECT_EQ(view_.Milestones(), FailedAfter({"box Can not open serial port!"}));
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0].owner, MessageOwner::Sheet);
    EXPECT_EQ(view_.messages[0].caption, "Error");
    EXPECT_EQ(view_.messages[0].icon, MessageIcon::None);
}

TEST_P(UpgradeJobTest, ATransferRefusedMidwayEndsBeforeTheBurn) {
    sim::SimOptions options = FastOptions();
    // Room for the SN chunk and not for the main code behind it.
    options.ramSize = 0x80000;
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "allcode");
    ASSERT_EQ(RunUpgrade(), 0);
    EXPECT_EQ(view_.Milestones(),
              FailedAfter({"show 2/1006", "show 2/1007", "show 2/1008", "show 2/1009",
                           "text 2/1010 Start downloading", "show 2/1010", "show 2/1012",
                           "show 2/1013", "range 2/1012 0..100"}));
    EXPECT_EQ(Burns(), 0);
    EXPECT_TRUE(Flash() == before());
    EXPECT_TRUE(state_.plan.steps.empty());
    EXPECT_EQ(state_.transferStarted.load(), 1);
}

TEST_P(UpgradeJobTest, ABurnThatFailsShowsTheBurnFailureAndThenTheFailurePath) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "maincode");
    // The line gives out once the download is done, as a pulled cable would.
    view_.onDownloadDone = [this] {
        session_.Stop();
        control_.ReleaseBurn();
    };
    ASSERT_EQ(RunUpgrade(), 0);
    std::vector<std::string> expected(SUCCESSFUL_UPGRADE.begin(), SUCCESSFUL_UPGRADE.begin() + 16);
    expected.push_back("show 3/1024");
    EXPECT_EQ(view_.Milestones(), FailedAfter(expected));
    EXPECT_EQ(Burns(), 0);
}

TEST_P(UpgradeJobTest, AStopWhileWaitingForTheBurnPageSendsNoBurn) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "maincode");
    view_.onDownloadDone = [this] { control_.RequestStop(); };
    ASSERT_EQ(RunUpgrade(), 0);
    std::vector<std::string> expected(SUCCESSFUL_UPGRADE.begin(), SUCCESSFUL_UPGRADE.begin() + 13);
    EXPECT_EQ(view_.Milestones(), FailedAfter(expected));
    EXPECT_EQ(Burns(), 0);
}

struct Refusal {
    const char* name;
    const char* receiverLoader;
    const char* receiverHardware;
    const char* imageLoader;
    const char* type;
    const char* message;
};

const Refusal REFUSALS[] = {
    {"OtherChip", "Q5818 BL 1.03", "7726K1 HW.A", SUITED_LOADER, "allcode",
     "This tool only for 7726K STB!"},
    {"OtherLoaderFamily", "Q5817-BL 1.03", "7726K1 HW.A", SUITED_LOADER, "allcode",
     "STB version is not compatible!"},
    {"OlderImageLoader", "Q5817 BL 2.03", "7726K1 HW.A", SUITED_LOADER, "allcode + bootloader",
     "The bootloader version of software is too low, please check it!"},
    {"NewerImageLoaderWithoutBootloader", "Q5817 BL 0.03", "7726K1 HW.A", SUITED_LOADER, "allcode",
     "Please upgrade bootloader!"},
    {"OtherHardware", SUITED_LOADER, "7726K2 HW.A", SUITED_LOADER, "allcode",
     "SW is not designed for this HW, please change back to offical SW!"},
};

TEST_P(UpgradeJobTest, EachCompatibilityRefusalShowsItsMessageAndBurnsNothing) {
    for (const Refusal& refusal : REFUSALS) {
        SCOPED_TRACE(refusal.name);
        sim::SimOptions options = FastOptions();
        options.factory.loaderText = refusal.receiverLoader;
        options.factory.hardwareText = refusal.receiverHardware;
        StartSim(options);
        ChooseUpgrade(NewerImageLayout(refusal.imageLoader), refusal.type);
        view_ = RecordingJobView{};
        view_.onDownloadDone = [this] { control_.ReleaseBurn(); };
        EXPECT_EQ(RunUpgrade(), 0);
        EXPECT_EQ(view_.Milestones(), FailedAfter({"show 2/1006", "show 2/1007", "show 2/1008",
                                                   std::string("box ") + refusal.message}));
        EXPECT_EQ(view_.messages.at(0).owner, MessageOwner::Application);
        EXPECT_EQ(Burns(), 0);
        EXPECT_TRUE(Flash() == before());
        TearDown();
    }
}

TEST_P(UpgradeJobTest, ANewerBootLoaderPassesWithTheWholeImage) {
    sim::SimOptions options = FastOptions();
    options.factory.loaderText = "Q5817 BL 0.03";
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "allcode + bootloader");
    ASSERT_EQ(RunUpgrade(), 1);
    EXPECT_TRUE(Flash() == image_.bytes);
}

TEST_P(UpgradeJobTest, OneChunkOnADamagedReceiverIsRefusedWithTheSlaveDataMessage) {
    sim::SimOptions options = FastOptions();
    options.damaged = true;
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "maincode");
    ASSERT_EQ(RunUpgrade(), 0);
    std::vector<std::string> expected = {
        "show 2/1006", "show 2/1007",
        "show 2/1008", "box Slave data has been destroyed, need upgrade all code!",
        "enable Back", "disable Next"};
    EXPECT_EQ(view_.Milestones(), FailedAfter(expected));
    EXPECT_EQ(Burns(), 0);
}

TEST_P(UpgradeJobTest, AllcodeOnADamagedReceiverIsCarriedOutAsUsual) {
    sim::SimOptions options = FastOptions();
    options.damaged = true;
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "allcode");
    ASSERT_EQ(RunUpgrade(), 1);
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, ALLCODE_END));
}

TEST_P(UpgradeJobTest, TheWholeImageOnADamagedReceiverGoesOn) {
    sim::SimOptions options = FastOptions();
    options.damaged = true;
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "allcode + bootloader");
    ASSERT_EQ(RunUpgrade(), 1);
    EXPECT_TRUE(Flash() == image_.bytes);
}

// The image's main code is shorter than the receiver's, so its resource begins elsewhere.
ImageLayout ShiftedLayout() {
    ImageLayout layout = NewerImageLayout();
    layout.chunks[2].nextOffset = 0xF0000;
    layout.chunks[3].nextOffset = 0x90000;
    return layout;
}

constexpr std::uint32_t SHIFTED_RESOURCE_AT = SIM_MAIN_AT + 0xF0000;

TEST_P(UpgradeJobTest, ADifferentBlockListAskedYesWritesTheChunkIntoTheReceiversLayout) {
    StartSim();
    ChooseUpgrade(ShiftedLayout(), "maincode");
    view_.answer = true;
    ASSERT_EQ(RunUpgrade(), 1);
    ASSERT_EQ(view_.questions.size(), 1u);
    EXPECT_EQ(view_.questions[0],
              "Block list not match, upgrade all code is suggested.\nAre you sure to continue?");
    const Bytes flash = Flash();
    EXPECT_TRUE(std::equal(flash.begin() + SIM_MAIN_AT, flash.begin() + SHIFTED_RESOURCE_AT,
                           image_.bytes.begin() + SIM_MAIN_AT));
    // The receiver's own resource follows, moved up behind the shorter main code.
    EXPECT_TRUE(std::equal(flash.begin() + SHIFTED_RESOURCE_AT,
                           flash.begin() + SHIFTED_RESOURCE_AT + 0x80000,
                           before().begin() + SIM_RESOURCE_AT));
    EXPECT_EQ(view_.transferPositions.back(), 100);
}

TEST_P(UpgradeJobTest, ADifferentBlockListAskedNoEndsTheJob) {
    StartSim();
    ChooseUpgrade(ShiftedLayout(), "maincode");
    view_.answer = false;
    ASSERT_EQ(RunUpgrade(), 0);
    EXPECT_EQ(view_.Milestones(),
              FailedAfter({"show 2/1006", "show 2/1007", "show 2/1008",
                           "ask Block list not match, upgrade all code is suggested.\nAre you "
                           "sure to continue?"}));
    EXPECT_EQ(Burns(), 0);
}

TEST_P(UpgradeJobTest, ADifferentChunkCountWithOneChunkEndsTheJob) {
    StartSim();
    ImageLayout layout = NewerImageLayout();
    layout.chunks.erase(layout.chunks.begin() + 3);  // no resource chunk
    layout.chunks[2].nextOffset = SIM_USERDATA_AT - SIM_MAIN_AT;
    ChooseUpgrade(layout, "maincode");
    ASSERT_EQ(RunUpgrade(), 0);
    EXPECT_EQ(view_.Milestones(),
              FailedAfter({"show 2/1006", "show 2/1007", "show 2/1008",
                           "box Block number not match, please upgrade all code."}));
    EXPECT_EQ(view_.messages.at(0).caption, "Error");
    EXPECT_EQ(Burns(), 0);
}

TEST_P(UpgradeJobTest, AnImageGoneFromItsPathIsNotOpened) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "maincode");
    std::remove(state_.page1.image.filePath.c_str());
    ASSERT_EQ(RunUpgrade(), 0);
    EXPECT_EQ(Burns(), 0);
}

TEST_P(UpgradeJobTest, AChunkRunningPastTheFileIsAReadError) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "maincode");
    // The file was cut short after Browse accepted it; its main code now ends past the end.
    WriteBytes(Bytes(image_.bytes.begin(), image_.bytes.begin() + SIM_MAIN_AT + 0x1000),
               state_.page1.image.filePath);
    ASSERT_EQ(RunUpgrade(), 0);
    ASSERT_FALSE(view_.messages.empty());
    const Message& last = view_.messages.back();
    EXPECT_EQ(last.text, TEXT_READ_FILE_ERROR);
    EXPECT_EQ(last.caption, "Error");
    EXPECT_EQ(last.icon, MessageIcon::Stop);
    EXPECT_EQ(Burns(), 0);
}

TEST_P(UpgradeJobTest, TheNextJobBurnsAgainWithTheSameSettings) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "maincode");
    ASSERT_EQ(RunUpgrade(), 1);
    view_ = RecordingJobView{};
    view_.onDownloadDone = [this] { control_.ReleaseBurn(); };
    ASSERT_EQ(RunUpgrade(), 1);
    EXPECT_EQ(view_.Milestones(), SUCCESSFUL_UPGRADE);
    EXPECT_EQ(Burns(), 2);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, UpgradeJobTest,
                         ::testing::Values(sim::Generation::Packet, sim::Generation::Echo),
                         GenerationName);

}  // namespace
}  // namespace stb::test
