// Dumps against the simulated receiver of both generations: the output holds exactly the flash,
// the pages show the stage in order, and a failed dump leaves an earlier output as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "job/dump_file_choice.h"
#include "job/job_runner.h"
#include "link/serial_port.h"
#include "tests/job/job_sim_fixture.h"

namespace stb::test {
namespace {

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    return std::ifstream(path).good();
}

// The dump stage reads the receiver's report first, which names the flash the dump must fill.
const std::vector<std::string> SUCCESSFUL_DUMP = {
    "begin dump", "start open_port", "finish open_port", "start connect",      "finish connect",
    "start dump", "receiver report", "finish dump",      "end dump succeeded",
};

const std::vector<std::string> DUMP_FAILURE = {"fail dump", "end dump failed"};

class DumpJobTest : public JobAgainstSim {};

TEST_P(DumpJobTest, TheOutputHoldsTheWholeFlashByteForByte) {
    StartSim();
    const std::string output = dir_.File("flash.bin");
    ASSERT_TRUE(RunDump(output));
    EXPECT_TRUE(ReadFile(output) == before());
    EXPECT_EQ(view_.Milestones(), SUCCESSFUL_DUMP);
    EXPECT_EQ(view_.transferPositions.back(), 100);
    // The length the receiver announced is the dump's size, told once, so the faces can say
    // the bytes done of the whole.
    EXPECT_EQ(view_.sizes, std::vector<std::string>{"dump " + std::to_string(before().size())});
    ASSERT_FALSE(view_.triesLeftSeen.empty()) << "the handshake's first try is told";
    EXPECT_EQ(view_.triesLeftSeen.front(), 200);
}

TEST_P(DumpJobTest, AFailedDumpLeavesTheEarlierOutputAsItWasAndNoPartialFile) {
    StartSim();
    const std::string output = dir_.File("flash.bin");
    const Bytes earlier(1000, 0x5A);
    WriteBytes(earlier, output);
    // The line fails once the first blocks of the dump have arrived.
    bool aborted = false;
    struct AbortingView : RecordingJobView {
        bool* aborted = nullptr;
        ReceiverSession* session = nullptr;
        void StageProgress(JobStage stage, int position) override {
            RecordingJobView::StageProgress(stage, position);
            if (position > 0 && !*aborted) {
                session->Stop();
                *aborted = true;
            }
        }
    } aborting;
    aborting.aborted = &aborted;
    aborting.session = &session_;
    state_.choices.image.filePath = output;
    RecordingPrompt prompt;
    ASSERT_TRUE(PrepareDumpOutput(state_.choices, prompt));
    control_.BeginJob(session_);
    ASSERT_FALSE(DumpJob({state_, aborting, control_, session_}));
    EXPECT_TRUE(aborted);
    std::vector<std::string> expected(SUCCESSFUL_DUMP.begin(), SUCCESSFUL_DUMP.begin() + 7);
    expected.insert(expected.end(), DUMP_FAILURE.begin(), DUMP_FAILURE.end());
    EXPECT_EQ(aborting.Milestones(), expected);
    EXPECT_TRUE(ReadFile(output) == earlier);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.File("")),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_P(DumpJobTest, NoPortEndsWithBackAloneEnabled) {
    StartSim();
    state_.choices.portDevice.clear();
    state_.choices.portIndex = -1;
    const std::string output = dir_.File("flash.bin");
    ASSERT_FALSE(RunDump(output));
    const std::vector<std::string> expected = {"begin dump", "start open_port",
                                               "box Can not open serial port!", "fail open_port",
                                               "end dump failed"};
    EXPECT_EQ(view_.Milestones(), expected);
    EXPECT_FALSE(Exists(output));
}

// A length the receiver announces. The echo generation's travels outside any CRC: only its
// flash's whole length is taken. The packet generation's comes in a checked frame and governs,
// up to the flash the report names.
struct Announcement {
    const char* name;
    std::uint32_t announced;
    bool echoTakes;
    bool packetTakes;
};

const Announcement ANNOUNCEMENTS[] = {
    {"three_thousand_bytes", 3000, false, true},
    // One bit of the 2 MiB receiver's length lost on the line.
    {"half_the_flash", IMAGE_SIZE_2M / 2, false, true},
    {"beyond_the_reported_flash", IMAGE_SIZE_4M, false, false},
};

TEST_P(DumpJobTest, TheAnnouncedLengthIsTakenAsItsGenerationAllowsOrTheEarlierOutputStays) {
    for (const Announcement& c : ANNOUNCEMENTS) {
        SCOPED_TRACE(c.name);
        sim::SimOptions options = FastOptions();
        options.announcedDumpLength = c.announced;
        StartSim(options);
        ASSERT_EQ(before().size(), IMAGE_SIZE_2M);
        const std::string output = dir_.File("flash.bin");
        const Bytes earlier(1000, 0x5A);
        WriteBytes(earlier, output);
        view_ = RecordingJobView{};
        const bool takes = IsPacket() ? c.packetTakes : c.echoTakes;
        EXPECT_EQ(RunDump(output), takes);
        if (takes) {
            EXPECT_TRUE(ReadFile(output) ==
                        Bytes(before().begin(), before().begin() + c.announced));
            EXPECT_EQ(view_.Milestones(), SUCCESSFUL_DUMP);
            EXPECT_EQ(view_.sizes, std::vector<std::string>{"dump " + std::to_string(c.announced)});
        } else {
            EXPECT_TRUE(view_.sizes.empty()) << "a length refused is no size";
            const std::vector<std::string> milestones = view_.Milestones();
            const std::string box = "box The receiver announced a dump of " +
                                    std::to_string(c.announced) + " bytes, but its flash holds " +
                                    std::to_string(before().size()) +
                                    " bytes. Nothing was written.";
            EXPECT_NE(std::find(milestones.begin(), milestones.end(), box), milestones.end());
            EXPECT_TRUE(ReadFile(output) == earlier);
        }
        TearDown();
    }
}

TEST_P(DumpJobTest, BackAndADumpAgainReplaceTheFirstOutput) {
    StartSim();
    const std::string output = dir_.File("flash.bin");
    WriteBytes(Bytes(3000, 0x11), output);
    ASSERT_TRUE(RunDump(output));
    ASSERT_TRUE(RunDump(output));
    EXPECT_TRUE(ReadFile(output) == before());
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, DumpJobTest, ::testing::ValuesIn(BOTH_GENERATIONS),
                         GenerationName);

}  // namespace
}  // namespace stb::test
