// A job's image is read once and held against what Browse accepted: real files changed on disk
// after Browse are refused with Browse's own message for what is wrong, and an untouched file
// gives exactly its bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "image/image_recheck.h"
#include "tests/image/image_test_support.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::RecordingPrompt;

// The tests here build the factory image into a real file, let AcceptImage fill setup_ and table_
// from it, and then hand both to LoadAcceptedImage as a job would. Between the two calls a test
// leaves the file alone, changes its bytes, writes another image over it or removes it. The result
// code is then turned into a message by ImageRefusal, whose text and other fields are compared.
// The order matters: a change made before the acceptance in SetUp would become part of what was
// accepted. The last test needs no file and checks the messages alone.
class ImageRecheckTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
    // half-filled setup_ or table_.
    void SetUp() override { ASSERT_TRUE(AcceptImage(path_, setup_, table_, prompt_)); }

    // The change is made on a copy. image_.bytes stays what was accepted, and a case can still
    // look up chunk offsets in it.
    void Rewrite(const std::function<void(std::vector<std::uint8_t>&)>& change) {
        std::vector<std::uint8_t> bytes = image_.bytes;
        change(bytes);
        test::WriteBytes(bytes, path_);
    }

    // Members are initialised in this order: the folder must exist before path_ names a file in it
    // and before image_ writes that file. Destruction runs backwards, so the folder goes last.
    test::TempDir dir_;
    std::string path_ = dir_.File("image.abs");
    BuiltImage image_ = test::WriteLayout(FactoryImageLayout(), path_);
    RecordingPrompt prompt_;
    ImageChoice setup_;
    ChunkTable table_;
};

TEST_F(ImageRecheckTest, AnUntouchedFileGivesExactlyItsBytes) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(LoadAcceptedImage(setup_, table_, bytes), ImageRecheck::Same);
    EXPECT_EQ(bytes, image_.bytes);
}

struct Change {
    const char* name;
    // The built image comes along so that a case can find a chunk by its index instead of a fixed
    // file position.
    std::function<void(std::vector<std::uint8_t>&, const BuiltImage&)> apply;
    ImageRecheck recheck;
    const char* text;
};

class FileChangedAfterBrowse : public ImageRecheckTest,
                               public ::testing::WithParamInterface<Change> {};

TEST_P(FileChangedAfterBrowse, IsRefusedWithTheMessageBrowseGives) {
    Rewrite([&](std::vector<std::uint8_t>& bytes) { GetParam().apply(bytes, image_); });
    std::vector<std::uint8_t> bytes;
    const ImageRecheck recheck = LoadAcceptedImage(setup_, table_, bytes);
    EXPECT_EQ(recheck, GetParam().recheck);
    // A refusal must leave no bytes behind, so that a caller cannot go on with a partly checked
    // image.
    EXPECT_TRUE(bytes.empty());
    const Message refusal = ImageRefusal(recheck, MessageOwner::Sheet);
    EXPECT_EQ(refusal.text, GetParam().text);
    EXPECT_EQ(refusal.owner, MessageOwner::Sheet);
}

// Indexes from 0 into the factory layout's chunks and the built image's chunkOffsets; they must
// follow any reordering of that layout.
constexpr std::size_t KERNEL = 2;
constexpr std::size_t USERDATA = 4;

INSTANTIATE_TEST_SUITE_P(
    ImageRecheck, FileChangedAfterBrowse,
    ::testing::Values(
        Change{"bytes_overwritten_inside_a_chunk_with_a_crc",
               [](auto& bytes, const BuiltImage& image) {
                   // 0x400 lies beyond the chunk's header, so the header stays intact and the CRC
                   // over the data has to reveal the change.
                   std::fill_n(bytes.begin() + image.chunkOffsets[KERNEL] + 0x400, 43, 0x5A);
               },
               ImageRecheck::IllegalFormat, "File format illegal, please check it!"},
        Change{"cut_short", [](auto& bytes, const BuiltImage&) { bytes.resize(0x180000); },
               ImageRecheck::WrongLength, "File is not 2M/4M file, please check it!"},
        Change{"grown_beyond_any_image",
               [](auto& bytes, const BuiltImage&) { bytes.resize(IMAGE_SIZE_4M + 1, 0xFF); },
               ImageRecheck::WrongLength, "File is not 2M/4M file, please check it!"},
        Change{"data_changed_in_a_chunk_without_a_crc",
               [](auto& bytes, const BuiltImage& image) {
                   // Flipping all eight bits makes the byte differ whatever it held before.
                   bytes[image.chunkOffsets[USERDATA] + 0x200] ^= 0xFF;
               },
               ImageRecheck::Changed,
               "The image file has changed since it was checked, please open it again!"},
        Change{"a_chunk_renamed",
               [](auto& bytes, const BuiltImage& image) {
                   bytes[image.chunkOffsets[USERDATA] + HEADER_NAME_OFFSET] = 'U';
               },
               ImageRecheck::Changed,
               "The image file has changed since it was checked, please open it again!"}),
    test::CaseName());

TEST_F(ImageRecheckTest, AnotherLegalImageWithItsOwnTableIsRefusedAsChanged) {
    ImageLayout other = FactoryImageLayout();
    // The factory kernel has 0x80000 here. The shorter step still builds a legal image, so only
    // the comparison with the accepted table can refuse it.
    other.chunks[KERNEL].nextOffset = 0x60000;
    test::WriteLayout(other, path_);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(LoadAcceptedImage(setup_, table_, bytes), ImageRecheck::Changed);
}

TEST_F(ImageRecheckTest, AFileThatIsGoneCannotBeOpened) {
    std::filesystem::remove(path_);
    std::vector<std::uint8_t> bytes;
    const ImageRecheck recheck = LoadAcceptedImage(setup_, table_, bytes);
    EXPECT_EQ(recheck, ImageRecheck::CannotOpen);
    const Message refusal = ImageRefusal(recheck, MessageOwner::Sheet);
    EXPECT_EQ(refusal.text, "Can not open file!");
    EXPECT_EQ(refusal.caption, "Error");
    EXPECT_EQ(refusal.icon, MessageIcon::Stop);
}

// The boxes of the job's image reading: the transfer's for a file that cannot be opened or read,
// Browse's for what is wrong with the image itself.
TEST(ImageRefusal, EachFaultHasItsTextCaptionAndIcon) {
    struct Box {
        ImageRecheck recheck;
        const char* text;
        const char* caption;
        MessageIcon icon;
    };
    const Box boxes[] = {
        {ImageRecheck::CannotOpen, "Can not open file!", "Error", MessageIcon::Stop},
        {ImageRecheck::ReadError, "Read file error!", "Error", MessageIcon::Stop},
        {ImageRecheck::WrongLength, "File is not 2M/4M file, please check it!", "Error",
         MessageIcon::Stop},
        {ImageRecheck::IllegalFormat, "File format illegal, please check it!", "Error",
         MessageIcon::Stop},
        {ImageRecheck::NoMemory, "Can not read file, not enough memory!", "Error",
         MessageIcon::None},
    };
    for (const Box& box : boxes) {
        // The checks below do not stop at a failure, so the trace tells which box a failure
        // belongs to.
        SCOPED_TRACE(box.text);
        const Message refusal = ImageRefusal(box.recheck, MessageOwner::Sheet);
        EXPECT_EQ(refusal.text, box.text);
        EXPECT_EQ(refusal.caption, box.caption);
        EXPECT_EQ(refusal.icon, box.icon);
    }
}

// Each refusal carries the cause its failure class comes from: an image that cannot be read, one
// that is no whole image; a changed file and a want of memory have none of their own.
TEST(ImageRefusal, EachFaultCarriesItsCause) {
    const std::pair<ImageRecheck, FailureCause> causes[] = {
        {ImageRecheck::CannotOpen, FailureCause::UnreadableImage},
        {ImageRecheck::ReadError, FailureCause::UnreadableImage},
        {ImageRecheck::WrongLength, FailureCause::DamagedImage},
        {ImageRecheck::IllegalFormat, FailureCause::DamagedImage},
        {ImageRecheck::NoMemory, FailureCause::None},
        {ImageRecheck::Changed, FailureCause::None},
    };
    for (const auto& [recheck, cause] : causes) {
        SCOPED_TRACE(static_cast<int>(recheck));
        EXPECT_EQ(ImageRefusal(recheck, MessageOwner::Sheet).cause, cause);
    }
}

}  // namespace
}  // namespace stb
