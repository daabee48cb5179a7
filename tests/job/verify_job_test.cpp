// What the jobs do to be sure the receiver holds the image, against the simulated receiver of
// both generations: the report check after every burn, the read-back on request, the verify
// job that writes nothing, and the image read once when the job starts, so that a file changed
// on disk is refused before anything is sent, or has no effect once the job holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "common/clock.h"
#include "tests/job/job_sim_fixture.h"

namespace stb::test {
namespace {

std::size_t CountOf(const std::vector<std::string>& effects, const std::string& effect) {
    return static_cast<std::size_t>(std::count(effects.begin(), effects.end(), effect));
}

class VerifyJobTest : public JobAgainstSim {};

// The damaged progress byte is the echo generation's.
class EarlyBurnEndTest : public JobAgainstSim {};

TEST_P(VerifyJobTest, ASoundReceiverPassesTheReportCheckAndTheReadBack) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "sn");
    state_.choices.readBack = true;
    ASSERT_TRUE(RunUpgrade());
    EXPECT_TRUE(view_.messages.empty()) << view_.messages.at(0).text;
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, SIM_MAIN_AT));
    const std::vector<std::string> afterTheBurn = {
        "finish burn",     "start report_check", "receiver report", "finish report_check",
        "start read_back", "finish read_back",   "burn done",       "end upgrade succeeded"};
    const std::vector<std::string> milestones = view_.Milestones();
    ASSERT_GE(milestones.size(), afterTheBurn.size());
    EXPECT_EQ(std::vector<std::string>(milestones.end() - 8, milestones.end()), afterTheBurn);
    EXPECT_EQ(CountOf(view_.effects, "progress read_back 100"), 1u);
}

TEST_P(VerifyJobTest, ABadCellIsCaughtByTheReadBackAndNamedByItsOffset) {
    sim::SimOptions options = FastOptions();
    options.flashFaults.badCells = {SIM_SN_AT + 0x200};
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "sn");
    state_.choices.readBack = true;
    ASSERT_FALSE(RunUpgrade());
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0].text,
              "Read-back failed: the flash differs from the image at offset 0x00010200 (1 byte "
              "differs).");
    EXPECT_EQ(view_.messages[0].caption, "Error");
    EXPECT_EQ(CountOf(view_.effects, "fail read_back"), 1u);
    EXPECT_EQ(CountOf(view_.effects, "burn done"), 0u);
    EXPECT_EQ(view_.effects.back(), "end upgrade failed");
    EXPECT_EQ(Burns(), 1);
}

TEST_P(VerifyJobTest, AReportThatListsAWrongChunkAfterTheBurnFailsTheJob) {
    sim::SimOptions options = FastOptions();
    options.flashFaults.wrongReportAfterBurn = true;
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "maincode");
    ASSERT_FALSE(RunUpgrade());
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0].text.rfind("Check after burn failed: chunk ", 0), 0u)
        << view_.messages[0].text;
    EXPECT_EQ(CountOf(view_.effects, "fail report_check"), 1u);
    EXPECT_EQ(CountOf(view_.effects, "burn done"), 0u);
    EXPECT_EQ(view_.effects.back(), "end upgrade failed");
}

// The lines of the receiver's trace from the first that begins with from to the first after it
// that begins with to.
std::vector<std::string> TraceBetween(const std::string& path, const std::string& from,
                                      const std::string& to) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        const std::string kind = line.substr(line.find(' ') + 1);
        if (!inside && kind.rfind(from, 0) == 0) {
            inside = true;
        } else if (inside && kind.rfind(to, 0) == 0) {
            break;
        }
        if (inside) {
            lines.push_back(kind);
        }
    }
    return lines;
}

TEST_P(EarlyBurnEndTest, AnEarlyBurnEndIsListenedToUntilTheTrueEndWithoutAByteSent) {
    sim::SimOptions options = FastOptions();
    options.falseBurnEnd = true;
    // The receiver burns its whole code area, about 1.6 MB, for 3 s after its false end.
    options.burnRateKiBps = 512;
    options.traceFile = dir_.File("trace.txt");
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "sn");
    const std::uint32_t start = TickCount();
    ASSERT_TRUE(RunUpgrade());
    EXPECT_GE(TicksSince(start), 2000u);
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, SIM_MAIN_AT));
    EXPECT_TRUE(view_.messages.empty()) << view_.messages.at(0).text;
    TearDown();
    const std::vector<std::string> burning =
        TraceBetween(options.traceFile, "FAULT burn report 'B' sent as 'F'", "NOTE burn done");
    ASSERT_FALSE(burning.empty());
    EXPECT_GT(std::count_if(burning.begin(), burning.end(),
                            [](const std::string& l) { return l.rfind("TX ", 0) == 0; }),
              1)
        << "the receiver went on reporting";
    EXPECT_EQ(std::count_if(burning.begin(), burning.end(),
                            [](const std::string& l) { return l.rfind("RX ", 0) == 0; }),
              0)
        << "nothing was sent into the burning receiver";
    // Its true end came, so the report was asked for once.
    EXPECT_EQ(CountOf(view_.effects, "receiver report"), 2u);
}

TEST_P(VerifyJobTest, VerifyPassesOnTheReceiverThatHoldsTheImageAndWritesNothing) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "allcode");
    ASSERT_TRUE(RunUpgrade());
    const Bytes upgraded = Flash();
    view_ = RecordingJobView{};
    ASSERT_TRUE(RunVerify());
    EXPECT_TRUE(view_.messages.empty()) << view_.messages.at(0).text;
    EXPECT_EQ(Burns(), 1);
    EXPECT_TRUE(Flash() == upgraded);
    EXPECT_EQ(view_.transferPositions.back(), 100);
}

TEST_P(VerifyJobTest, VerifyOnADifferingReceiverNamesTheFirstDifferingOffset) {
    // The receiver holds the image but for two bytes of its main code.
    ImageLayout layout = NewerImageLayout();
    BuiltImage image;
    std::string error;
    ASSERT_TRUE(BuildImage(layout, image, error)) << error;
    image.bytes[SIM_MAIN_AT + 0x4321] ^= 0x08;
    image.bytes[SIM_MAIN_AT + 0x5000] ^= 0x01;
    sim::SimOptions options = FastOptions();
    options.flashFile = dir_.File("flash.bin");
    WriteBytes(image.bytes, options.flashFile);
    StartSim(options);
    ChooseUpgrade(layout, "allcode");
    ASSERT_FALSE(RunVerify());
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0].text,
              "Read-back failed: the flash differs from the image at offset 0x00024321 (2 bytes "
              "differ).");
    EXPECT_EQ(Burns(), 0);
    EXPECT_TRUE(Flash() == before());
}

struct DiskChange {
    const char* name;
    std::function<void(Bytes&)> change;
    const char* message;
};

TEST_P(VerifyJobTest, AnImageChangedOnDiskAfterBrowseIsRefusedBeforeAnythingIsSent) {
    const DiskChange changes[] = {
        {"bytes overwritten inside a chunk with a CRC",
         [](Bytes& b) { std::fill_n(b.begin() + SIM_MAIN_AT + 0x400, 43, 0x5A); },
         "File format illegal, please check it!"},
        {"cut short", [](Bytes& b) { b.resize(SIM_MAIN_AT + 0x1000); },
         "File is not 2M/4M file, please check it!"},
        {"data changed in a chunk without a CRC", [](Bytes& b) { b[SIM_USERDATA_AT + 0x100] ^= 1; },
         "The image file has changed since it was checked, please open it again!"},
    };
    for (const DiskChange& change : changes) {
        SCOPED_TRACE(change.name);
        StartSim();
        ChooseUpgrade(NewerImageLayout(), "maincode");
        Bytes bytes = image_.bytes;
        change.change(bytes);
        WriteBytes(bytes, state_.choices.image.filePath);
        view_ = RecordingJobView{};
        ASSERT_FALSE(RunUpgrade());
        // The refusal comes first: no port opened, no handshake.
        EXPECT_EQ(view_.Milestones(),
                  (std::vector<std::string>{"begin upgrade", "start load_image",
                                            std::string("box ") + change.message, "fail load_image",
                                            "end upgrade failed"}));
        EXPECT_EQ(Burns(), 0);
        TearDown();
    }
}

TEST_P(VerifyJobTest, AFileOverwrittenWhileTheTransferRunsHasNoEffectOnWhatIsBurnt) {
    sim::SimOptions options = FastOptions();
    options.paceBaud = 460800;  // the transfer lasts long enough to change the file under it
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "sn");
    std::atomic<bool> overwritten{false};
    std::atomic<bool> jobEnded{false};
    std::thread attacker([&] {
        // A job that fails before its transfer ends the wait too, so that the case fails
        // instead of waiting for ever.
        while (!state_.transferStarted.load() && !jobEnded.load()) {
            SleepMs(1);
        }
        if (!state_.transferStarted.load()) {
            return;
        }
        Bytes bytes = image_.bytes;
        std::fill_n(bytes.begin() + SIM_SN_AT + 0x300, 43, 0x5A);
        WriteBytes(bytes, state_.choices.image.filePath);
        overwritten = true;
    });
    const bool result = RunUpgrade();
    jobEnded = true;
    attacker.join();
    ASSERT_TRUE(result) << (view_.messages.empty() ? "" : view_.messages[0].text);
    ASSERT_TRUE(overwritten.load());
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, SIM_MAIN_AT));
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, VerifyJobTest, ::testing::ValuesIn(BOTH_GENERATIONS),
                         GenerationName);

INSTANTIATE_TEST_SUITE_P(EchoGeneration, EarlyBurnEndTest, ::testing::Values(sim::Generation::Echo),
                         GenerationName);

}  // namespace
}  // namespace stb::test
