// The image builder: what it writes into headers and gaps, and which layouts it cannot lay out.
#include <gtest/gtest.h>

#include "common/big_endian.h"
#include "common/crc32.h"
#include "image/image_acceptance.h"
#include "image/image_builder.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

BuiltImage Built(const ImageLayout& layout) {
    BuiltImage image;
    std::string error;
    EXPECT_TRUE(BuildImage(layout, image, error)) << error;
    return image;
}

TEST(ImageBuilder, FactoryImagePassesTheBrowseCheck) {
    const BuiltImage image = Built(FactoryImageLayout());
    MemoryImage source(image.bytes);
    const ImageInspection seen = InspectImage(source);
    EXPECT_EQ(seen.verdict, ImageVerdict::Accepted) << ChainFaultText(seen.chain);
    EXPECT_EQ(image.chunkOffsets,
              (std::vector<std::uint64_t>{0, 0x10000, 0x20000, 0xA0000, 0x1A0000}));
}

TEST(ImageBuilder, WritesHeaderFieldsAndACrcOverTheHeaderRestAndData) {
    const ImageLayout layout = FactoryImageLayout();
    const BuiltImage image = Built(layout);
    const std::uint8_t* kernel = image.bytes.data() + image.chunkOffsets[2];
    const std::uint32_t length = LoadBe32(kernel + HEADER_LENGTH_OFFSET);
    EXPECT_EQ(LoadBe32(kernel + HEADER_ID_OFFSET), FACTORY_KERNEL_ID);
    // The stored length counts from CRC_COVER_OFFSET rather than from the chunk's first byte, so
    // it is smaller than header plus data by that offset. It is also the number of bytes the CRC
    // below runs over.
    EXPECT_EQ(length, CHUNK_HEADER_SIZE - CRC_COVER_OFFSET + layout.chunks[2].data.size());
    // The next offset is relative to the chunk's own start, not to the file: the kernel lies at
    // 0x20000, and 0x80000 more gives 0xA0000, where the fourth chunk starts.
    EXPECT_EQ(LoadBe32(kernel + HEADER_NEXT_OFFSET), 0x80000u);
    BuildCrc32Table();
    EXPECT_EQ(LoadBe32(kernel + HEADER_CRC_OFFSET), Crc32Of(kernel + CRC_COVER_OFFSET, length));
    const ChunkHeader header = DecodeChunkHeader(kernel);
    EXPECT_EQ(FieldText(header.name), "kernel");
    EXPECT_EQ(header.name[6], 0) << "texts are padded with zeros";
    EXPECT_TRUE(std::equal(layout.chunks[2].data.begin(), layout.chunks[2].data.end(),
                           kernel + CHUNK_HEADER_SIZE));
}

TEST(ImageBuilder, LastChunkWithoutCrcCarriesTheMarkAndNextOffsetZero) {
    const BuiltImage image = Built(FactoryImageLayout());
    const std::uint8_t* last = image.bytes.data() + image.chunkOffsets.back();
    EXPECT_EQ(LoadBe32(last + HEADER_NEXT_OFFSET), 0u);
    EXPECT_EQ(LoadBe32(last + HEADER_CRC_OFFSET), NO_CRC_MARK);
}

TEST(ImageBuilder, LeavesGapsAndTheTailErased) {
    const ImageLayout layout = FactoryImageLayout();
    const BuiltImage image = Built(layout);
    // The first chunk starts at offset 0, so this is the first byte behind its data. The three
    // probes take both ends of the gap before 0x10000 and the last byte of the image.
    const std::size_t bootEnd = CHUNK_HEADER_SIZE + layout.chunks[0].data.size();
    EXPECT_EQ(image.bytes[bootEnd], 0xFF);
    EXPECT_EQ(image.bytes[0x10000 - 1], 0xFF);
    EXPECT_EQ(image.bytes.back(), 0xFF);
    EXPECT_EQ(image.bytes.size(), IMAGE_SIZE_2M);
}

TEST(ImageBuilder, ChunksWithoutNextOffsetFollowOneAnother) {
    const ImageLayout layout = {IMAGE_SIZE_2M,
                                {{FACTORY_BOOT_ID, "a", "", PatternData(10, 1), true, {}, {}},
                                 {0x02FD0000, "b", "", PatternData(20, 2), true, {}, {}}}};
    const BuiltImage image = Built(layout);
    // No alignment is added: the second header starts right behind the ten data bytes. The stored
    // next offset equals the absolute one here because the first chunk lies at 0.
    EXPECT_EQ(image.chunkOffsets[1], CHUNK_HEADER_SIZE + 10);
    EXPECT_EQ(LoadBe32(image.bytes.data() + HEADER_NEXT_OFFSET), CHUNK_HEADER_SIZE + 10);
}

TEST(ImageBuilder, PatternDataIsRepeatableAndDiffersBySeed) {
    EXPECT_EQ(PatternData(64, 7), PatternData(64, 7));
    EXPECT_NE(PatternData(64, 7), PatternData(64, 8));
}

struct RefusedLayout {
    const char* name;
    ImageLayout layout;
    const char* reason;  // a part of the error text
};

class ImageBuilderRefuses : public ::testing::TestWithParam<RefusedLayout> {};

TEST_P(ImageBuilderRefuses, LayoutsThatCannotBeLaidOut) {
    BuiltImage image;
    std::string error;
    EXPECT_FALSE(BuildImage(GetParam().layout, image, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    // A refused layout must leave no half-written image behind for a caller to use.
    EXPECT_TRUE(image.bytes.empty());
}

// An empty next lets the following chunk start right behind this one; a size of 0 makes a chunk
// that is a header alone.
ChunkLayout Plain(std::size_t size, std::optional<std::uint32_t> next = {}) {
    return {FACTORY_BOOT_ID, "c", "", std::vector<std::uint8_t>(size, 0), true, next, {}};
}

// With its header, data of 0x1000 - CHUNK_HEADER_SIZE + 1 bytes ends at 0x1001, one byte beyond an
// image of 0x1000. A next offset of 0x1000 puts the second header at the very end, with no room
// for it. A header plus 100 bytes reaches past a next offset of 200. A length of 0x1000 counts
// from CRC_COVER_OFFSET, so its range ends beyond 0x1000 though the chunk holds no data.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ImageBuilderRefuses,
    ::testing::Values(
        RefusedLayout{"no_chunk", {IMAGE_SIZE_2M, {}}, "no chunk"},
        RefusedLayout{
            "name_of_17_bytes",
            {IMAGE_SIZE_2M, {{FACTORY_BOOT_ID, std::string(17, 'n'), "", {}, true, {}, {}}}},
            "at most 16 bytes"},
        RefusedLayout{"data_beyond_the_end",
                      {0x1000, {Plain(0x1000 - CHUNK_HEADER_SIZE + 1)}},
                      "does not fit"},
        RefusedLayout{
            "next_chunk_beyond_the_end", {0x1000, {Plain(0, 0x1000), Plain(0)}}, "does not fit"},
        RefusedLayout{"data_into_the_next_header",
                      {IMAGE_SIZE_2M, {Plain(100, 200), Plain(0)}},
                      "leaves no room"},
        RefusedLayout{"crc_range_past_the_end",
                      {0x1000, {{FACTORY_BOOT_ID, "c", "", {}, true, {}, std::uint32_t{0x1000}}}},
                      "past the end"},
        RefusedLayout{"image_too_large", {MAX_BUILT_IMAGE_SIZE + 1, {Plain(0)}}, "too large"}),
    test::CaseName());

}  // namespace
}  // namespace stb
