// Whole upgrades against the simulated receiver of both generations: what ends up in its flash,
// what the pages show in order, the receiver's refusals and the image checks' refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "common/big_endian.h"
#include "image/image_chain.h"
#include "image/upgrade_plan.h"
#include "job/job_messages.h"
#include "job/job_runner.h"
#include "link/serial_port.h"
#include "tests/job/job_sim_fixture.h"
#include "tests/support/program_run.h"

namespace stb::test {
namespace {

constexpr std::uint32_t LAST_CHUNK_SPAN = 0x80 + 0x800;  // header and data of "userdata"
constexpr std::uint32_t ALLCODE_END = SIM_USERDATA_AT + LAST_CHUNK_SPAN;

const std::vector<std::string> SUCCESSFUL_UPGRADE = {
    "begin upgrade",    "start load_image",      "finish load_image", "start open_port",
    "finish open_port", "start connect",         "finish connect",    "start collect_info",
    "receiver report",  "finish collect_info",   "start set_address", "finish set_address",
    "start download",   "finish download",       "download done",     "start burn",
    "finish burn",      "start report_check",    "receiver report",   "finish report_check",
    "burn done",        "end upgrade succeeded",
};

// Everything up to the receiver's report, which the image checks then judge.
const std::vector<std::string> UP_TO_THE_REPORT(SUCCESSFUL_UPGRADE.begin(),
                                                SUCCESSFUL_UPGRADE.begin() + 9);

// The events of a job whose stage failed right after these.
std::vector<std::string> FailedIn(const std::string& stage, std::vector<std::string> before) {
    before.push_back("fail " + stage);
    before.push_back("end upgrade failed");
    return before;
}

std::vector<std::string> Then(std::vector<std::string> before, const std::string& next) {
    before.push_back(next);
    return before;
}

bool NeverFallsBack(const std::vector<int>& positions) {
    return std::is_sorted(positions.begin(), positions.end());
}

class UpgradeJobTest : public JobAgainstSim {};

TEST_P(UpgradeJobTest, AllcodeWritesEveryChunkBehindTheBootLoader) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "allcode");
    ASSERT_TRUE(RunUpgrade());
    EXPECT_EQ(view_.Milestones(), SUCCESSFUL_UPGRADE);
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, ALLCODE_END));
    EXPECT_EQ(Burns(), 1);
    EXPECT_EQ(view_.transferPositions.back(), 100);
    EXPECT_TRUE(NeverFallsBack(view_.transferPositions));
    // The receiver's last report before the end names everything it burned; scaled against a
    // total that counted transferred chunks twice it would read about 50.
    const std::vector<int>& burn = view_.burnPositions;
    ASSERT_GE(burn.size(), 2u);
    EXPECT_GE(burn[burn.size() - 2], 99);
    EXPECT_EQ(burn.back(), 100);
    EXPECT_TRUE(NeverFallsBack(burn));
    EXPECT_TRUE(state_.plan.steps.empty()) << "the plan is released after the burn";
    EXPECT_TRUE(state_.transferStarted.load());
}

TEST_P(UpgradeJobTest, OneChunkKeepsTheReceiversOtherChunksAndTheBarReachesTheEnd) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "maincode");
    ASSERT_TRUE(RunUpgrade());
    EXPECT_EQ(view_.Milestones(), SUCCESSFUL_UPGRADE);
    // The plan (released by now) told its totals as the download and the burn began.
    ASSERT_EQ(view_.sizes.size(), 2u);
    EXPECT_EQ(view_.sizes[0].rfind("download ", 0), 0u);
    EXPECT_EQ(view_.sizes[1].rfind("burn ", 0), 0u);
    for (const std::string& size : view_.sizes) {
        EXPECT_NE(size.back(), ' ');
        EXPECT_NE(size.substr(size.find(' ')), " 0") << size;
    }
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_MAIN_AT, SIM_RESOURCE_AT));
    // The plan moves three chunks besides the transfer; their shares count once moved.
    EXPECT_EQ(view_.transferPositions.back(), 100);
    EXPECT_TRUE(NeverFallsBack(view_.transferPositions));
}

// The sizes the receiver was asked to take with its transfer commands, in all.
std::uint64_t TransferredBytes(const std::string& trace) {
    std::uint64_t sum = 0;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        for (const std::string command : {" CMD transfer ", " CMD transferraw "}) {
            if (const std::size_t at = line.find(command); at != std::string::npos) {
                sum += std::stoull(line.substr(at + command.size()));
            }
        }
    }
    return sum;
}

// The kept chunks are moved by the receiver in one command each: they count in the bar's total
// but not in what goes on the line, which the time left is reckoned on.
TEST_P(UpgradeJobTest, OneChunkTellsOnlyTheTransferredBytesAsGoingOnTheLine) {
    sim::SimOptions options = FastOptions();
    options.traceFile = dir_.File("trace.txt");
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "maincode");
    ASSERT_TRUE(RunUpgrade());
    const std::uint64_t sent = TransferredBytes(ReadText(options.traceFile));
    ASSERT_GT(sent, 0u);
    ASSERT_FALSE(view_.lineBytes.empty());
    for (const auto& [done, total] : view_.lineBytes) {
        EXPECT_EQ(total, sent);
        EXPECT_LE(done, total);
    }
    EXPECT_EQ(view_.lineBytes.back().first, sent);
    EXPECT_TRUE(std::is_sorted(view_.lineBytes.begin(), view_.lineBytes.end()));
    ASSERT_FALSE(view_.sizes.empty());
    EXPECT_LT(sent, std::stoull(view_.sizes[0].substr(view_.sizes[0].find(' ') + 1)))
        << "the moves count in the download's total";
}

TEST_P(UpgradeJobTest, AllcodeAndBootloaderWritesTheWholeFileFromAddressZero) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "allcode + bootloader");
    ASSERT_TRUE(RunUpgrade());
    EXPECT_EQ(view_.Milestones(), SUCCESSFUL_UPGRADE);
    EXPECT_TRUE(Flash() == image_.bytes);
    EXPECT_FALSE(state_.transferStarted.load()) << "the whole-image path sets no chunk flag";
    EXPECT_EQ(view_.transferPositions.back(), 100);
}

TEST_P(UpgradeJobTest, NoPortEndsWithTheOpenFailureAndTheFailurePath) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "allcode");
    state_.choices.portDevice.clear();
    state_.choices.portIndex = -1;
    ASSERT_FALSE(RunUpgrade());
    EXPECT_EQ(view_.Milestones(),
              FailedIn("open_port", {"begin upgrade", "start load_image", "finish load_image",
                                     "start open_port", "box Can not open serial port!"}));
    EXPECT_EQ(view_.outcomes.back().code, RC_CANNOT_CONNECT_PORT);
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
    ASSERT_FALSE(RunUpgrade());
    EXPECT_EQ(view_.Milestones(),
              FailedIn("download", std::vector<std::string>(SUCCESSFUL_UPGRADE.begin(),
                                                            SUCCESSFUL_UPGRADE.begin() + 13)));
    // The receiver's refusal reaches the end as its code (the echo loader has none).
    if (IsPacket()) {
        EXPECT_EQ(view_.outcomes.back().code, STB_NOT_ENOUGH_BUFFER);
    }
    EXPECT_EQ(Burns(), 0);
    EXPECT_TRUE(Flash() == before());
    EXPECT_TRUE(state_.plan.steps.empty());
    EXPECT_TRUE(state_.transferStarted.load());
}

TEST_P(UpgradeJobTest, ABurnThatFailsShowsTheBurnFailureAndThenTheFailurePath) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "maincode");
    // The line gives out once the download is done, as a pulled cable would.
    view_.onDownloadDone = [this] {
        session_.Stop();
        control_.ReleaseBurn();
    };
    ASSERT_FALSE(RunUpgrade());
    EXPECT_EQ(view_.Milestones(),
              FailedIn("burn", std::vector<std::string>(SUCCESSFUL_UPGRADE.begin(),
                                                        SUCCESSFUL_UPGRADE.begin() + 16)));
    EXPECT_TRUE(view_.outcomes.back().code.has_value());
    EXPECT_EQ(Burns(), 0);
}

TEST_P(UpgradeJobTest, AStopWhileWaitingForTheBurnPageSendsNoBurn) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "maincode");
    view_.onDownloadDone = [this] { control_.RequestStop(); };
    ASSERT_FALSE(RunUpgrade());
    EXPECT_EQ(view_.Milestones(), Then(std::vector<std::string>(SUCCESSFUL_UPGRADE.begin(),
                                                                SUCCESSFUL_UPGRADE.begin() + 15),
                                       "end upgrade failed"));
    EXPECT_EQ(view_.outcomes.back().code, RC_USER_CANCELED);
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
        EXPECT_FALSE(RunUpgrade());
        EXPECT_EQ(view_.Milestones(),
                  FailedIn("collect_info",
                           Then(UP_TO_THE_REPORT, std::string("box ") + refusal.message)));
        EXPECT_FALSE(view_.outcomes.back().code.has_value()) << "a refusal of the checks";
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
    ASSERT_TRUE(RunUpgrade());
    EXPECT_TRUE(Flash() == image_.bytes);
}

TEST_P(UpgradeJobTest, OneChunkOnADamagedReceiverIsRefusedWithTheSlaveDataMessage) {
    sim::SimOptions options = FastOptions();
    options.damaged = true;
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "maincode");
    ASSERT_FALSE(RunUpgrade());
    EXPECT_EQ(view_.Milestones(),
              FailedIn("collect_info",
                       Then(UP_TO_THE_REPORT,
                            "box Slave data has been destroyed, need upgrade all code!")));
    EXPECT_EQ(Burns(), 0);
}

TEST_P(UpgradeJobTest, AllcodeOnADamagedReceiverIsCarriedOutAsUsual) {
    sim::SimOptions options = FastOptions();
    options.damaged = true;
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "allcode");
    ASSERT_TRUE(RunUpgrade());
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, ALLCODE_END));
}

TEST_P(UpgradeJobTest, TheWholeImageOnADamagedReceiverGoesOn) {
    sim::SimOptions options = FastOptions();
    options.damaged = true;
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "allcode + bootloader");
    ASSERT_TRUE(RunUpgrade());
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
    ASSERT_TRUE(RunUpgrade());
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
    ASSERT_FALSE(RunUpgrade());
    EXPECT_EQ(view_.Milestones(),
              FailedIn("collect_info",
                       Then(UP_TO_THE_REPORT,
                            "ask Block list not match, upgrade all code is suggested.\nAre you "
                            "sure to continue?")));
    EXPECT_EQ(Burns(), 0);
}

TEST_P(UpgradeJobTest, ADifferentChunkCountWithOneChunkEndsTheJob) {
    StartSim();
    ImageLayout layout = NewerImageLayout();
    layout.chunks.erase(layout.chunks.begin() + 3);  // no resource chunk
    layout.chunks[2].nextOffset = SIM_USERDATA_AT - SIM_MAIN_AT;
    ChooseUpgrade(layout, "maincode");
    ASSERT_FALSE(RunUpgrade());
    EXPECT_EQ(
        view_.Milestones(),
        FailedIn("collect_info",
                 Then(UP_TO_THE_REPORT, "box Block number not match, please upgrade all code.")));
    EXPECT_EQ(view_.messages.at(0).caption, "Error");
    EXPECT_EQ(Burns(), 0);
}

TEST_P(UpgradeJobTest, AnImageGoneFromItsPathIsNotOpened) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "maincode");
    std::remove(state_.choices.image.filePath.c_str());
    ASSERT_FALSE(RunUpgrade());
    EXPECT_EQ(Burns(), 0);
}

// A receiver holding chunks of a single-chunk image's kind in a middle place (its main code's)
// and in its last place (its user data's).
constexpr std::uint32_t SINGLE_MIDDLE_ID = 0x08F70200;
constexpr std::uint32_t SINGLE_LAST_ID = 0x08F70400;

ImageLayout ReceiverWithSingleChunkPlaces() {
    ImageLayout layout = NewerImageLayout();
    layout.chunks[2].id = SINGLE_MIDDLE_ID;
    layout.chunks[4].id = SINGLE_LAST_ID;
    return layout;
}

std::vector<std::uint64_t> ChainOffsets(const Bytes& flash) {
    MemoryImage image(flash);
    ChainReport chain;
    WalkImageChain(image, static_cast<std::uint32_t>(flash.size()), chain);
    std::vector<std::uint64_t> offsets;
    for (const ChainChunk& chunk : chain.chunks) {
        offsets.push_back(chunk.offset);
    }
    return offsets;
}

// The commands the receiver took, from its trace.
std::vector<std::string> TracedCommands(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> commands;
    for (std::string line; std::getline(in, line);) {
        const std::string kind = line.substr(line.find(' ') + 1);
        if (kind.rfind("CMD ", 0) == 0) {
            commands.push_back(kind.substr(4));
        }
    }
    return commands;
}

struct SingleChunkPlace {
    const char* name;
    std::uint32_t id;
    std::uint32_t at;        // the place's offset in the receiver's flash
    std::uint32_t place;     // its span; 0 for the receiver's last place
    std::uint32_t dataSize;  // the chunk's bytes behind its header
};

constexpr std::uint32_t MIDDLE_PLACE = SIM_RESOURCE_AT - SIM_MAIN_AT;

const SingleChunkPlace SINGLE_CHUNK_PLACES[] = {
    {"middle", SINGLE_MIDDLE_ID, SIM_MAIN_AT, MIDDLE_PLACE, 0x400},
    // The same chunk of a newer build: nothing to pad, the next field still names the place.
    {"middle_exactly_its_size", SINGLE_MIDDLE_ID, SIM_MAIN_AT, MIDDLE_PLACE,
     MIDDLE_PLACE - CHUNK_HEADER_SIZE},
    {"last", SINGLE_LAST_ID, SIM_USERDATA_AT, 0, 0x400},
};

TEST_P(UpgradeJobTest, ASingleChunkImageTakesItsPlaceAndKeepsTheReceiversChainWhole) {
    for (const SingleChunkPlace& c : SINGLE_CHUNK_PLACES) {
        SCOPED_TRACE(c.name);
        BuiltImage receiver = WriteLayout(ReceiverWithSingleChunkPlaces(), dir_.File("flash.bin"));
        sim::SimOptions options = FastOptions();
        options.flashFile = dir_.File("flash.bin");
        options.traceFile = dir_.File(std::string(c.name) + ".trace");
        StartSim(options);
        ChooseUpgrade({IMAGE_SIZE_2M,
                       {{c.id, "single", "S2", PatternData(c.dataSize, 31), true, std::nullopt,
                         std::nullopt}}},
                      "single");
        ASSERT_TRUE(state_.choices.image.singleChunkImage);
        view_ = RecordingJobView{};
        view_.onDownloadDone = [this] { control_.ReleaseBurn(); };
        ASSERT_TRUE(RunUpgrade()) << (view_.messages.empty() ? "" : view_.messages[0].text);
        EXPECT_EQ(view_.Milestones(), SUCCESSFUL_UPGRADE);
        const Bytes flash = Flash();
        // Every chunk behind the place is still linked and where it was.
        EXPECT_EQ(ChainOffsets(flash), ChainOffsets(before()));
        Bytes expected = before();
        const std::uint32_t chunkBytes = CHUNK_HEADER_SIZE + c.dataSize;
        std::copy(image_.bytes.begin(), image_.bytes.begin() + chunkBytes, expected.begin() + c.at);
        if (c.place != 0) {
            StoreBe32(expected.data() + c.at + HEADER_NEXT_OFFSET, c.place);
            std::fill(expected.begin() + c.at + chunkBytes, expected.begin() + c.at + c.place,
                      0xFF);
        }
        EXPECT_TRUE(flash == expected);
        TearDown();
        // The one transfer sent the whole place, or the chunk alone into the last place.
        const std::vector<std::string> commands = TracedCommands(options.traceFile);
        const std::string transfer = (IsPacket() ? "transfer " : "transferraw ") +
                                     std::to_string(c.place != 0 ? c.place : chunkBytes);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), transfer), 1) << transfer;
    }
}

// The image's last chunk, exactly as long as the receiver's place for it (which is not the
// receiver's last), behind a chunk the receiver lacks: after a Yes it goes into that place,
// its next naming the place, so that the receiver's user data stays linked behind it.
TEST_P(UpgradeJobTest, TheImagesLastChunkExactlyFillingAPlaceAfterAYesKeepsTheChainWhole) {
    sim::SimOptions options = FastOptions();
    options.traceFile = dir_.File("trace.txt");
    StartSim(options);
    constexpr std::uint32_t RESOURCE_PLACE = SIM_USERDATA_AT - SIM_RESOURCE_AT;
    ImageLayout layout = NewerImageLayout();
    ChunkLayout resource = layout.chunks[3];
    resource.data = PatternData(RESOURCE_PLACE - CHUNK_HEADER_SIZE, 16);
    resource.nextOffset.reset();
    layout.chunks[3] = {0x05FA0100, "extra", "E1", PatternData(0x100, 17), true, 0x10000, {}};
    layout.chunks[4] = resource;
    ChooseUpgrade(layout, "resource");
    view_.answer = true;
    ASSERT_TRUE(RunUpgrade()) << (view_.messages.empty() ? "" : view_.messages[0].text);
    EXPECT_EQ(view_.questions.size(), 1u);
    const Bytes flash = Flash();
    EXPECT_EQ(ChainOffsets(flash), ChainOffsets(before()));
    Bytes expected = before();
    const std::uint64_t from = image_.chunkOffsets.at(4);
    std::copy(image_.bytes.begin() + static_cast<std::ptrdiff_t>(from),
              image_.bytes.begin() + static_cast<std::ptrdiff_t>(from + RESOURCE_PLACE),
              expected.begin() + SIM_RESOURCE_AT);
    StoreBe32(expected.data() + SIM_RESOURCE_AT + HEADER_NEXT_OFFSET, RESOURCE_PLACE);
    EXPECT_TRUE(flash == expected);
    TearDown();
    const std::vector<std::string> commands = TracedCommands(options.traceFile);
    const std::string transfer =
        (IsPacket() ? "transfer " : "transferraw ") + std::to_string(RESOURCE_PLACE);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), transfer), 1) << transfer;
}

// A receiver whose report gives its middle place a span it cannot have.
struct DamagedPlace {
    const char* name;
    std::uint32_t span;  // the place's next as the receiver reports it
    int flashId;         // -1: the simulator's own; 20: a flash the report's table does not know
    const char* claim;   // how the refusal words it
};

const DamagedPlace DAMAGED_PLACES[] = {
    {"past_the_flash_end", IMAGE_SIZE_2M - SIM_MAIN_AT + 1, -1,
     "chunk 2 (id 0x08F70200) claims a place of 0x001E0001 bytes at 0x00020000, past the end of "
     "the receiver's flash"},
    {"negative_on_the_wire", 0xFFFFFF00, -1,
     "chunk 2 (id 0x08F70200) claims a place of 0xFFFFFF00 bytes at 0x00020000, past the end of "
     "the receiver's flash"},
    {"over_2_31_of_an_unknown_flash", 0x80000000, 20,
     "chunk 2 (id 0x08F70200) claims a place of 0x80000000 bytes at 0x00020000, more than a "
     "transfer can carry"},
};

TEST_P(UpgradeJobTest, APlaceTheReceiversFlashCannotHoldIsRefusedBeforeAnythingIsSent) {
    for (const DamagedPlace& c : DAMAGED_PLACES) {
        SCOPED_TRACE(c.name);
        BuiltImage receiver = WriteLayout(ReceiverWithSingleChunkPlaces(), dir_.File("flash.bin"));
        StoreBe32(receiver.bytes.data() + SIM_MAIN_AT + HEADER_NEXT_OFFSET, c.span);
        WriteBytes(receiver.bytes, dir_.File("flash.bin"));
        sim::SimOptions options = FastOptions();
        options.flashFile = dir_.File("flash.bin");
        options.flashId = c.flashId;
        options.traceFile = dir_.File(std::string(c.name) + ".trace");
        StartSim(options);
        ChooseUpgrade({IMAGE_SIZE_2M,
                       {{SINGLE_MIDDLE_ID, "single", "S2", PatternData(0x400, 31), true,
                         std::nullopt, std::nullopt}}},
                      "single");
        view_ = RecordingJobView{};
        view_.onDownloadDone = [this] { control_.ReleaseBurn(); };
        ASSERT_FALSE(RunUpgrade());
        EXPECT_EQ(view_.Milestones(),
                  FailedIn("collect_info",
                           Then(UP_TO_THE_REPORT, std::string("box ") + DAMAGED_CHUNK_TABLE_TEXT)));
        ASSERT_EQ(view_.messages.size(), 1u);
        EXPECT_EQ(view_.messages[0].details, c.claim);
        EXPECT_EQ(Burns(), 0);
        EXPECT_TRUE(Flash() == before());
        TearDown();
        // Nothing but the report query went to the receiver.
        for (const std::string& command : TracedCommands(options.traceFile)) {
            EXPECT_EQ(command.find("transfer"), std::string::npos) << command;
            EXPECT_EQ(command.find("address"), std::string::npos) << command;
        }
    }
}

TEST_P(UpgradeJobTest, TheNextJobBurnsAgainWithTheSameSettings) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "maincode");
    ASSERT_TRUE(RunUpgrade());
    view_ = RecordingJobView{};
    view_.onDownloadDone = [this] { control_.ReleaseBurn(); };
    ASSERT_TRUE(RunUpgrade());
    EXPECT_EQ(view_.Milestones(), SUCCESSFUL_UPGRADE);
    EXPECT_EQ(Burns(), 2);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, UpgradeJobTest, ::testing::ValuesIn(BOTH_GENERATIONS),
                         GenerationName);

}  // namespace
}  // namespace stb::test
