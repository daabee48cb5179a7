// The simulated receiver, image files and wizard state behind the job tests.
#include "tests/job/job_sim_fixture.h"

#include <algorithm>

#include "image/image_acceptance.h"
#include "image/upgrade_selection.h"
#include "job/dump_file_choice.h"
#include "job/job_runner.h"

namespace stb::test {

// Prepares and runs jobs against a simulated receiver. A test starts the simulator, chooses an
// image if it upgrades, runs a job and compares the flash with the snapshot taken at the start.
// State, view, control and session belong to the fixture and are handed to each job, so a later
// job in the same test starts from what the earlier one left there.
ImageLayout NewerImageLayout(const std::string& loaderText, const std::string& hardwareText) {
    ImageLayout layout;
    layout.imageSize = IMAGE_SIZE_2M;
    // The distances are differences between neighbouring places, such as 0x120000 - 0x20000 =
    // 0x100000 for maincode, so moving a place constant moves the chunk with it. The last chunk
    // has no neighbour and gives none.
    layout.chunks = {
        {0xE3000010, "bootloader", loaderText, PatternData(0x2000, 11), false, SIM_SN_AT - 0,
         std::nullopt},
        {SN_CHUNK_ID, "sn", hardwareText, PatternData(0x80, 12), true, SIM_MAIN_AT - SIM_SN_AT,
         std::nullopt},
        {SIM_MAIN_ID, "maincode", "M2.0", PatternData(0x60000, 13), true,
         SIM_RESOURCE_AT - SIM_MAIN_AT, std::nullopt},
        {SIM_RESOURCE_ID, "resource", "R2.0", PatternData(0x30000, 14), true,
         SIM_USERDATA_AT - SIM_RESOURCE_AT, std::nullopt},
        {SIM_USERDATA_ID, "userdata", "U2.0", PatternData(0x800, 15), false, std::nullopt,
         std::nullopt},
    };
    return layout;
}

sim::SimOptions JobAgainstSim::FastOptions() {
    sim::SimOptions options;
    options.burnRateKiBps = 0;
    return options;
}

void JobAgainstSim::StartSim(sim::SimOptions options) {
    options.protocol = GetParam();
    sim_ = std::make_unique<sim::StbSim>(options);
    ASSERT_EQ(sim_->Open(), "");
    // Taken before Start, so that no job can have changed the flash yet.
    before_ = sim_->Flash();
    sim_->Start();
    state_.choices.portDevice = sim_->devicePath();
    // As the burn page's activation does once the download is posted.
    view_.onDownloadDone = [this] { control_.ReleaseBurn(); };
}

void JobAgainstSim::TearDown() {
    // The port is closed while the simulator still exists, as the device it opened belongs to the
    // simulator.
    session_.port().Close();
    sim_.reset();
}

void ChooseUpgradeOf(JobState& state, const ImageLayout& layout, const std::string& path,
                     const std::string& typeText, BuiltImage& image) {
    // The built image returns through a parameter because the ASSERT macros below need a void
    // function. A failed one leaves only this function, and the calling test goes on.
    image = WriteLayout(layout, path);
    RecordingPrompt prompt;
    ImageChoice& setup = state.choices.image;
    ASSERT_TRUE(AcceptImage(path, setup, state.chunkTable, prompt)) << prompt.OnlyMessage();
    const auto item = std::find_if(setup.upgradeTypes.begin(), setup.upgradeTypes.end(),
                                   [&](const UpgradeTypeItem& i) { return i.text == typeText; });
    ASSERT_NE(item, setup.upgradeTypes.end()) << typeText;
    // The index is the item's distance from the front of the list, so the third item gives 2.
    // ChooseWhatToWrite comes after it because it works from this setup.
    setup.typeIndex = static_cast<std::int32_t>(item - setup.upgradeTypes.begin());
    ASSERT_TRUE(ChooseWhatToWrite(setup, state.chunkTable, state.writeBootLoader, prompt))
        << prompt.OnlyMessage();
}

void JobAgainstSim::ChooseUpgrade(const ImageLayout& layout, const std::string& typeText) {
    ChooseUpgradeOf(state_, layout, dir_.File("image.abs"), typeText, image_);
}

bool JobAgainstSim::RunUpgrade() {
    control_.BeginJob(session_);
    return UpgradeJob({state_, view_, control_, session_});
}

bool JobAgainstSim::RunVerify() {
    control_.BeginJob(session_);
    return VerifyJob({state_, view_, control_, session_});
}

bool JobAgainstSim::RunDump(const std::string& output) {
    state_.choices.mode = JobKind::Dump;
    // A dump uses the image's path field for its output file, so this replaces the path of an
    // image chosen earlier.
    state_.choices.image.filePath = output;
    RecordingPrompt prompt;
    EXPECT_TRUE(PrepareDumpOutput(state_.choices, prompt)) << prompt.OnlyMessage();
    control_.BeginJob(session_);
    return DumpJob({state_, view_, control_, session_});
}

Bytes JobAgainstSim::BeforeWithImage(std::uint32_t from, std::uint32_t to) const {
    Bytes expected = before_;
    // One offset serves both image and flash, so from must not exceed to, and to must lie within
    // both. Equal bounds return the snapshot unchanged.
    std::copy(image_.bytes.begin() + from, image_.bytes.begin() + to, expected.begin() + from);
    return expected;
}

}  // namespace stb::test
