// What the job tests share: a simulated receiver of the generation under test on its own
// thread, image files in a temporary folder, the wizard's state filled as Browse and Next fill
// it, and a recording view that releases the burn when the download is posted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image_builder.h"
#include "job/job_context.h"
#include "sim/stb_sim.h"
#include "tests/image/image_test_support.h"
#include "tests/job/recording_job_view.h"
#include "tests/support/generations.h"

namespace stb::test {

using Bytes = std::vector<std::uint8_t>;

// The places of the simulator's 2 MiB factory chunks.
inline constexpr std::uint32_t SIM_SN_AT = 0x10000;
inline constexpr std::uint32_t SIM_MAIN_AT = 0x20000;
inline constexpr std::uint32_t SIM_RESOURCE_AT = 0x120000;
inline constexpr std::uint32_t SIM_USERDATA_AT = 0x1A0000;
inline constexpr std::uint32_t SIM_MAIN_ID = 0x02FD0200;
inline constexpr std::uint32_t SIM_RESOURCE_ID = 0x03FC0100;
inline constexpr std::uint32_t SIM_USERDATA_ID = 0x04FB0100;

// The receiver's texts that an image suits.
inline constexpr const char* SUITED_LOADER = "Q5817 BL 1.03";
inline constexpr const char* SUITED_HARDWARE = "7726K1 HW.B";

// A newer image in the simulator's own layout: the same chunk ids and places, new contents.
ImageLayout NewerImageLayout(const std::string& loaderText = SUITED_LOADER,
                             const std::string& hardwareText = SUITED_HARDWARE);

// Writes the image of layout at path and takes it into state as Browse and Next in Upgrade mode
// do with the Upgrade Type item of this text; the built image goes to image.
void ChooseUpgradeOf(JobState& state, const ImageLayout& layout, const std::string& path,
                     const std::string& typeText, BuiltImage& image);

class JobAgainstSim : public ::testing::TestWithParam<sim::Generation> {
  protected:
    static sim::SimOptions FastOptions();

    // Starts the receiver; before() is its flash as it started.
    void StartSim(sim::SimOptions options = FastOptions());
    void TearDown() override;

    // Writes the image and takes it as Browse and Next in Upgrade mode do with the Upgrade Type
    // item of this text; the built image is kept in image_.
    void ChooseUpgrade(const ImageLayout& layout, const std::string& typeText);

    bool RunUpgrade();
    bool RunVerify();
    bool RunDump(const std::string& output);

    // The receiver's flash now, and how many burns it carried out.
    Bytes Flash() const { return sim_->Flash(); }
    int Burns() const { return sim_->burnCount(); }
    const Bytes& before() const { return before_; }

    // before() with the image's bytes [from, to) in place.
    Bytes BeforeWithImage(std::uint32_t from, std::uint32_t to) const;

    bool IsPacket() const { return GetParam() == sim::Generation::Packet; }

    TempDir dir_;
    JobState state_;
    RecordingJobView view_;
    JobControl control_;
    ReceiverSession session_;
    BuiltImage image_;
    std::unique_ptr<sim::StbSim> sim_;
    Bytes before_;
};

}  // namespace stb::test
