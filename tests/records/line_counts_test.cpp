// What a job's line carried, as its record keeps it: jobs of both generations against the
// simulated receiver on a real pseudo-terminal, heard by the records listener on a real records
// file. The bytes lie in the band the transfer must have moved, the misses follow the line's
// faults, and the flash id and loader version are the receiver's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "job/dump_file_choice.h"
#include "job/job_runner.h"
#include "records/record_store.h"
#include "records/records_listener.h"
#include "tests/job/job_sim_fixture.h"
#include "tests/job/recording_job_view.h"
#include "tests/support/named_cases.h"

namespace stb::test {
namespace {

using test::PrintTo;  // the cases print as their names

// The simulator's loaders: the packet generation's version word, the echo marker's revision.
constexpr std::uint32_t SIM_PACKET_LOADER_VERSION = 0x00030001;
constexpr std::uint32_t SIM_ECHO_LOADER_REVISION = 0x22;

struct CountCase {
    const char* name;
    sim::Generation generation;
    JobKind kind;                 // an allcode upgrade or a dump
    sim::FaultSettings faults;    // none: no misses
    int flashId;                  // what the simulator reports; each a 2 MiB flash
    std::uint32_t loaderVersion;  // what its loader reports
};

// Faults the job rides out at these rates and seeds: whole replies garbled (a packet frame's
// CRC catches them), single bytes garbled on their way to the receiver (a download block's CRC
// catches them) or on their way back (a dump block's CRC).
sim::FaultSettings GarbledReplies(double rate, std::uint32_t seed) {
    sim::FaultSettings faults;
    faults.corruptReply = rate;
    faults.seed = seed;
    return faults;
}

sim::FaultSettings GarbledHostBytes(double rate, std::uint32_t seed) {
    sim::FaultSettings faults;
    faults.corruptRxByte = rate;
    faults.seed = seed;
    return faults;
}

sim::FaultSettings GarbledReceiverBytes(double rate, std::uint32_t seed) {
    sim::FaultSettings faults;
    faults.corruptByte = rate;
    faults.seed = seed;
    return faults;
}

// The bytes of the flash's 1024-byte blocks that are not all 0xFF.
std::uint64_t DataBlockBytes(const Bytes& flash) {
    constexpr std::size_t BLOCK = 1024;
    std::uint64_t bytes = 0;
    for (std::size_t at = 0; at < flash.size(); at += BLOCK) {
        const auto begin = flash.begin() + static_cast<std::ptrdiff_t>(at);
        const auto end =
            flash.begin() + static_cast<std::ptrdiff_t>(std::min(at + BLOCK, flash.size()));
        if (std::any_of(begin, end, [](std::uint8_t b) { return b != 0xFF; })) {
            bytes += static_cast<std::uint64_t>(end - begin);
        }
    }
    return bytes;
}

class LineCountsTest : public ::testing::TestWithParam<CountCase> {
  protected:
    void StartSim(sim::Generation generation, const sim::FaultSettings& faults, int flashId) {
        sim::SimOptions options;
        options.protocol = generation;
        options.burnRateKiBps = 0;
        options.faults = faults;
        options.flashId = flashId;
        sim_ = std::make_unique<sim::StbSim>(options);
        ASSERT_EQ(sim_->Open(), "");
        sim_->Start();
        state_.choices.portDevice = sim_->devicePath();
        view_.onDownloadDone = [this] { control_.ReleaseBurn(); };
    }

    void TearDown() override {
        session_.port().Close();
        sim_.reset();
    }

    // Runs the job with the records listener beside the recording face; true when it succeeded.
    bool Run(JobKind kind) {
        records::RecordsListener listener({dir_.File("jobs.sqlite"), ""},
                                          {"stbflash", "1.1.03", "", ""},
                                          [this](const std::string& note) { notes_ += note; });
        JobEventFanOut events(view_);
        events.Add(listener);
        control_.BeginJob(session_);
        const JobContext job{state_, events, control_, session_};
        return kind == JobKind::Dump ? DumpJob(job) : UpgradeJob(job);
    }

    void ChooseUpgrade() {
        ChooseUpgradeOf(state_, NewerImageLayout(), dir_.File("image.abs"), "allcode", image_);
    }

    void ChooseDump() {
        state_.choices.mode = JobKind::Dump;
        state_.choices.image.filePath = dir_.File("flash.bin");
        RecordingPrompt prompt;
        ASSERT_TRUE(PrepareDumpOutput(state_.choices, prompt)) << prompt.OnlyMessage();
    }

    records::JobRecord OnlyRecord() {
        EXPECT_EQ(notes_, "");
        records::RecordStore store;
        std::vector<records::JobRecord> found;
        EXPECT_TRUE(store.Open(dir_.File("jobs.sqlite")).ok());
        EXPECT_TRUE(store.Find({}, found).ok());
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? records::JobRecord{} : found[0];
    }

    // The download's total as the plan told it: every byte of the chunks allcode sends.
    std::uint64_t DownloadTotal() const {
        for (const std::string& size : view_.sizes) {
            if (size.rfind("download ", 0) == 0) {
                return std::stoull(size.substr(size.find(' ') + 1));
            }
        }
        ADD_FAILURE() << "no download size";
        return 0;
    }

    TempDir dir_;
    JobState state_;
    RecordingJobView view_;
    JobControl control_;
    ReceiverSession session_;
    BuiltImage image_;
    std::unique_ptr<sim::StbSim> sim_;
    std::string notes_;
};

TEST_P(LineCountsTest, TheRecordKeepsWhatTheLineCarriedAndWhatTheReceiverIs) {
    const CountCase& c = GetParam();
    StartSim(c.generation, c.faults, c.flashId);
    if (c.kind == JobKind::Upgrade) {
        ChooseUpgrade();
    } else {
        ChooseDump();
    }
    ASSERT_TRUE(Run(c.kind)) << testing::PrintToString(view_.Milestones());
    const records::JobRecord r = OnlyRecord();
    ASSERT_TRUE(r.before.has_value());
    EXPECT_EQ(r.before->flashId, static_cast<std::uint32_t>(c.flashId));
    EXPECT_EQ(r.before->flashSize, sim::FLASH_2_MIB);
    EXPECT_EQ(r.before->loaderVersion, c.loaderVersion);
    if (c.kind == JobKind::Upgrade) {
        ASSERT_TRUE(r.after.has_value());
        EXPECT_EQ(r.after->flashId, static_cast<std::uint32_t>(c.flashId));
        EXPECT_EQ(r.after->loaderVersion, c.loaderVersion);
        // Every chunk went out once in its blocks, and what framed them, the commands and any
        // block sent again cost far less than as much again; the receiver only answered.
        const std::uint64_t download = DownloadTotal();
        EXPECT_GE(r.bytesSent, download);
        EXPECT_LE(r.bytesSent, 2 * download);
        EXPECT_GT(r.bytesReceived, 0u);
        EXPECT_LT(r.bytesReceived, r.bytesSent);
    } else {
        // Every block that holds data came back whole (a blank one comes as a short marker);
        // the host only asked.
        const std::uint64_t data = DataBlockBytes(sim_->Flash());
        EXPECT_GE(r.bytesReceived, data);
        EXPECT_LE(r.bytesReceived, 2 * std::uint64_t{sim::FLASH_2_MIB});
        EXPECT_GT(r.bytesSent, 0u);
        EXPECT_LT(r.bytesSent, r.bytesReceived);
    }
    if (c.faults.Any()) {
        EXPECT_GT(r.blockMisses, 0u);
    } else {
        EXPECT_EQ(r.blockMisses, 0u);
    }
    // The counts are the session's as the job ended: what the face heard, too.
    ASSERT_EQ(view_.lineCounts.size(), 1u);
    EXPECT_EQ(view_.lineCounts[0].bytesSent, r.bytesSent);
    EXPECT_EQ(view_.lineCounts[0].bytesReceived, r.bytesReceived);
    EXPECT_EQ(view_.lineCounts[0].misses, r.blockMisses);
}

const sim::FaultSettings NO_FAULTS{};

INSTANTIATE_TEST_SUITE_P(
    Cases, LineCountsTest,
    ::testing::Values(CountCase{"PacketUpgrade", sim::Generation::Packet, JobKind::Upgrade,
                                NO_FAULTS, 5, SIM_PACKET_LOADER_VERSION},
                      CountCase{"PacketUpgradeOnAFaultyLine", sim::Generation::Packet,
                                JobKind::Upgrade, GarbledReplies(0.005, 3), 28,
                                SIM_PACKET_LOADER_VERSION},
                      CountCase{"PacketDump", sim::Generation::Packet, JobKind::Dump, NO_FAULTS, 16,
                                SIM_PACKET_LOADER_VERSION},
                      CountCase{"PacketDumpOnAFaultyLine", sim::Generation::Packet, JobKind::Dump,
                                GarbledReplies(0.005, 3), 5, SIM_PACKET_LOADER_VERSION},
                      CountCase{"EchoUpgrade", sim::Generation::Echo, JobKind::Upgrade, NO_FAULTS,
                                5, SIM_ECHO_LOADER_REVISION},
                      CountCase{"EchoUpgradeOnAFaultyLine", sim::Generation::Echo, JobKind::Upgrade,
                                GarbledHostBytes(0.00001, 3), 28, SIM_ECHO_LOADER_REVISION},
                      CountCase{"EchoDump", sim::Generation::Echo, JobKind::Dump, NO_FAULTS, 16,
                                SIM_ECHO_LOADER_REVISION},
                      CountCase{"EchoDumpOnAFaultyLine", sim::Generation::Echo, JobKind::Dump,
                                GarbledReceiverBytes(0.00001, 3), 5, SIM_ECHO_LOADER_REVISION}),
    test::CaseName());

TEST(LineCountsNoPortTest, AJobThatNeverOpenedItsPortKeepsNoCounts) {
    TempDir dir;
    JobState state;
    BuiltImage image;
    ChooseUpgradeOf(state, NewerImageLayout(), dir.File("image.abs"), "allcode", image);
    state.choices.portIndex = -1;
    records::RecordsListener listener({dir.File("jobs.sqlite"), ""}, {"stbflash", "1.1.03", "", ""},
                                      nullptr);
    RecordingJobView view;
    JobEventFanOut events(view);
    events.Add(listener);
    JobControl control;
    ReceiverSession session;
    control.BeginJob(session);
    ASSERT_FALSE(UpgradeJob({state, events, control, session}));
    const records::JobRecord& r = listener.lastRecord();
    EXPECT_EQ(r.resultCode, RC_CANNOT_CONNECT_PORT);
    EXPECT_FALSE(r.before.has_value());
    EXPECT_EQ(r.bytesSent, 0u);
    EXPECT_EQ(r.bytesReceived, 0u);
    EXPECT_EQ(r.blockMisses, 0u);
}

}  // namespace
}  // namespace stb::test
