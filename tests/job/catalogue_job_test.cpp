// Upgrades of a catalogue against the simulated receiver of either generation: the image taken
// after the report, chosen again by every job, and a chosen file that is no longer the one the
// catalogue read refused before any of its data goes out.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "image/image_catalogue.h"
#include "image/image_recheck.h"
#include "job/job_runner.h"
#include "tests/job/job_sim_fixture.h"

namespace stb::test {
namespace {

class CatalogueJobTest : public JobAgainstSim {
  protected:
    std::string Own() const { return dir_.File("catalogue/own.abs"); }

    // The receiver's own kind and another, read as the command reads them at start.
    void TakeCatalogue() {
        std::filesystem::create_directory(dir_.File("catalogue"));
        image_ = WriteLayout(NewerImageLayout(), Own());
        WriteLayout(NewerImageLayout(SUITED_LOADER, "7726K2 HW.C"),
                    dir_.File("catalogue/other.abs"));
        state_.choices.catalogue =
            std::make_shared<ImageCatalogue>(ReadImageCatalogue(dir_.File("catalogue"), ""));
        ASSERT_EQ(state_.choices.catalogue->images.size(), 2u);
    }

    void NextJob() {
        view_ = RecordingJobView{};
        view_.onDownloadDone = [this] { control_.ReleaseBurn(); };
    }

    std::string LastMessage() const {
        return view_.messages.empty() ? "" : view_.messages.back().text;
    }
};

TEST_P(CatalogueJobTest, EveryJobTakesTheReceiversImageAfterItsReport) {
    StartSim();
    TakeCatalogue();
    ASSERT_TRUE(RunUpgrade()) << LastMessage();
    EXPECT_EQ(state_.choices.image.filePath, Own());
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, SIM_USERDATA_AT + 0x880));
    // The next job starts from the catalogue again, not from the image the last one took.
    NextJob();
    state_.choices.image = ImageChoice{};
    ASSERT_TRUE(RunUpgrade()) << LastMessage();
    ASSERT_EQ(view_.starts.size(), 1u);
    EXPECT_EQ(view_.starts[0].imagePath, dir_.File("catalogue"));
    EXPECT_EQ(view_.starts[0].upgradeType, "allcode");
    EXPECT_EQ(Burns(), 2);
}

TEST_P(CatalogueJobTest, AChosenImageThatChangedOrWentAwayIsRefusedBeforeItsData) {
    StartSim();
    TakeCatalogue();
    ImageLayout changed = NewerImageLayout();
    changed.chunks[2].version = "M2.1";
    WriteLayout(changed, Own());
    EXPECT_FALSE(RunUpgrade());
    EXPECT_EQ(LastMessage(), IMAGE_CHANGED_TEXT);

    NextJob();
    std::filesystem::remove(Own());
    EXPECT_FALSE(RunUpgrade());
    EXPECT_EQ(LastMessage(), CANNOT_OPEN_TEXT);
    EXPECT_EQ(Burns(), 0);
    EXPECT_TRUE(Flash() == before());
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, CatalogueJobTest, ::testing::ValuesIn(BOTH_GENERATIONS),
                         GenerationName);

}  // namespace
}  // namespace stb::test
