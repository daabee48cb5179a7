// Leaving the setup page in Upgrade mode: the chosen item becomes marks or the boot-loader flag,
// or the page stays with a warning.
#include <gtest/gtest.h>

#include "image/image_acceptance.h"
#include "image/upgrade_selection.h"
#include "tests/image/image_test_support.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::RecordingPrompt;
using test::TempDir;

// Stops at chunkCount instead of walking all of entries, so comparing the result with an expected
// vector checks the number of chunks as well as each flag.
std::vector<std::uint32_t> Marks(const ChunkTable& table) {
    std::vector<std::uint32_t> marks;
    for (std::uint32_t i = 0; i < table.chunkCount; ++i) {
        marks.push_back(table.entries[i].selected);
    }
    return marks;
}

class MarkSelectionTest : public ::testing::Test {
  protected:
    // Brings the fixture to the state after a successful browse: the layout is written to a real
    // file and AcceptImage fills setup and table from it. It returns void because ASSERT_TRUE
    // needs that.
    void Open(const ImageLayout& layout, const std::string& name = "image.abs") {
        const std::string path = dir.File(name);
        test::WriteLayout(layout, path);
        ASSERT_TRUE(AcceptImage(path, setup, table, prompt));
        // Drops whatever acceptance said, so that a test counts only the messages of
        // ChooseWhatToWrite.
        prompt.messages.clear();
    }

    TempDir dir;
    ImageChoice setup;
    ChunkTable table;
    RecordingPrompt prompt;
    // Starting from true lets the cases that expect false prove that a successful choice clears
    // the flag.
    bool writeBootLoader = true;  // a refused choice leaves it as it was
};

struct ChoiceCase {
    const char* name;
    bool singleChunkImage;
    // The item picked on the page and the test's input; the fields below it are the expected
    // results.
    std::int32_t typeIndex;
    std::int32_t selectedIndex;
    std::vector<std::uint32_t> marks;
    bool writeBootLoader;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one MarkSelectionTest already has.
class MarkChoice : public MarkSelectionTest, public ::testing::WithParamInterface<ChoiceCase> {};

// One chunk in a 2M image. Accepting it sets singleChunkImage to 1, which changes what item 0
// means.
ImageLayout SingleChunkImage() {
    return {IMAGE_SIZE_2M, {{0x08F71234, "single", "S1", PatternData(64, 9), true, {}, {}}}};
}

TEST_P(MarkChoice, TurnsTheChosenItemIntoMarks) {
    const ChoiceCase& c = GetParam();
    Open(c.singleChunkImage ? SingleChunkImage() : FactoryImageLayout());
    // Marks from an earlier visit of the page must not survive.
    for (auto& entry : table.entries) {
        entry.selected = 1;
    }
    setup.typeIndex = c.typeIndex;
    ASSERT_TRUE(ChooseWhatToWrite(setup, table, writeBootLoader, prompt));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(setup.selectedIndex, c.selectedIndex);
    EXPECT_EQ(Marks(table), c.marks);
    EXPECT_EQ(writeBootLoader, c.writeBootLoader);
}

// In the five-chunk factory image item 0 marks entries 1 to 4, items 2 and 4 mark the entry with
// their own index, and item 5, one past the last entry, marks none and sets the flag. In the
// single-chunk image item 0 marks entry 0, the very entry it skips in the factory image.
INSTANTIATE_TEST_SUITE_P(
    Choices, MarkChoice,
    ::testing::Values(
        ChoiceCase{
            "allcode_marks_every_chunk_but_the_boot_loader", false, 0, 0, {0, 1, 1, 1, 1}, 0},
        ChoiceCase{"one_chunk_marks_only_that_chunk", false, 2, 2, {0, 0, 1, 0, 0}, 0},
        ChoiceCase{"last_chunk_marks_only_that_chunk", false, 4, 4, {0, 0, 0, 0, 1}, 0},
        ChoiceCase{"allcode_and_bootloader_marks_nothing_and_sets_the_flag",
                   false,
                   5,
                   5,
                   {0, 0, 0, 0, 0},
                   1},
        ChoiceCase{"single_chunk_image_marks_its_one_chunk", true, 0, 0, {1}, 0}),
    test::CaseName());

TEST_F(MarkSelectionTest, EmptyPathWarnsAndStays) {
    Open(FactoryImageLayout());
    // Only the path is emptied. The table still holds the accepted image, so a loaded table alone
    // is not enough to leave the page.
    setup.filePath.clear();
    EXPECT_FALSE(ChooseWhatToWrite(setup, table, writeBootLoader, prompt));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "Please enter file!");
    EXPECT_EQ(prompt.messages[0].caption, "Warning");
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_TRUE(writeBootLoader);
}

TEST_F(MarkSelectionTest, NoChosenItemWarnsAndStays) {
    Open(FactoryImageLayout());
    setup.typeIndex = -1;
    EXPECT_FALSE(ChooseWhatToWrite(setup, table, writeBootLoader, prompt));
    EXPECT_EQ(prompt.OnlyMessage(), "Please select upgrade type!");
    EXPECT_EQ(setup.selectedIndex, -1);
}

TEST_F(MarkSelectionTest, TypedPathOfAnIllegalFileIsRefusedAsBrowseWould) {
    Open(FactoryImageLayout());
    const std::string typed = dir.File("typed.abs");
    // 1000 bytes is neither of the two legal sizes, so the file is refused for its length.
    test::WriteBytes(std::vector<std::uint8_t>(1000, 0xFF), typed);
    setup.filePath = typed;
    EXPECT_FALSE(ChooseWhatToWrite(setup, table, writeBootLoader, prompt));
    EXPECT_EQ(prompt.OnlyMessage(), "File is not 2M/4M file, please check it!");
    // The refusal also drops the chunks of the image opened first, so they cannot be paired with
    // the new path.
    EXPECT_EQ(table.chunkCount, 0u);
}

TEST_F(MarkSelectionTest, TypedPathOfALegalImageIsTakenAndThePageStaysForItsList) {
    Open(FactoryImageLayout());
    const std::string typed = dir.File("typed.abs");
    test::WriteLayout(SingleChunkImage(), typed);
    setup.filePath = typed;
    // False without a message is no error here: this call takes in the new image, and the page
    // stays so that its items can be seen.
    EXPECT_FALSE(ChooseWhatToWrite(setup, table, writeBootLoader, prompt));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(setup.acceptedPath, typed);
    EXPECT_EQ(setup.singleChunkImage, 1);
    // Nothing but the earlier call has changed setup. With acceptedPath now equal to filePath, the
    // same call goes on to set the marks.
    EXPECT_TRUE(ChooseWhatToWrite(setup, table, writeBootLoader, prompt));
    EXPECT_EQ(Marks(table), std::vector<std::uint32_t>{1});
}

}  // namespace
}  // namespace stb
